// How long a file or folder has been left alone, for every rule that waits before it takes
// something: by the newest of its modification, change and birth times. An archive unpacked
// or a copy made with its dates kept (tar, unzip, cp -p, rsync -a) carries an old
// modification time, but the kernel sets its change time (and birth time, where the file
// system records one) when it arrived, and no program can set those back.
//
// Access times do not count: most mounts update them at most once a day (relatime) or never
// (noatime), every reader renews them (an indexer, a backup, this system's own listing of a
// folder), and a file a program is using is kept anyway because it is held open.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace volmera_host::platform {

// The statx fields the age is read from.
inline constexpr unsigned kAgeFields = STATX_MTIME | STATX_CTIME | STATX_BTIME;

// The newest of the times `status` holds (asked with kAgeFields), in whole seconds since 1970.
int64_t NewestTime(const struct statx& status);

// The same for the item `name` in the folder `dirFd` (a link as itself), when it is still
// the item (device, inode); nothing when it is gone or another one.
std::optional<int64_t> NewestTimeAt(int dirFd, const char* name, dev_t device, ino_t inode);

}  // namespace volmera_host::platform
