/*
 * Removes the restore records whose items are gone from the trash's files/, keeping any record
 * younger than the settle time. The sweep reports whether it finished and whether any items
 * remain.
 */
#include "native/platform/linux/trash_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>

#include "native/platform/linux/trash_fs.h"

namespace volmera_host::platform::trash {
namespace {

constexpr std::string_view kRecordSuffix = ".trashinfo";

// Whether the record `name` was written or changed less than `settle` ago (or in the future).
bool IsRecent(int infoFd, const char* name, std::chrono::seconds settle) {
  // With no settle time, every record counts as old and no stat is made.
  if (settle.count() <= 0) return false;
  struct stat status {};
  if (::fstatat(infoFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return true;  // not judged: left alone
  const std::time_t newest = std::max(status.st_mtim.tv_sec, status.st_ctim.tv_sec);
  // The newer of mtime and ctime decides, and a future time gives a negative age, so it counts as
  // recent. With a settle of 60 s, a record changed 30 s ago is kept.
  return std::time(nullptr) - newest < settle.count();
}

}  // namespace

RecordSweep RemoveRecordsWithoutItems(const TrashBin& bin, std::chrono::seconds settle, const CancelToken& cancel,
                                      const ProgressSignal& progress) {
  RecordSweep sweep;
  const bool listed = ForEachEntry(bin.info.get(), [&](const char* name) {
    if (cancel.cancelled()) return false;
    progress.Report();
    const std::string_view record(name);
    if (!record.ends_with(kRecordSuffix) || record.size() == kRecordSuffix.size()) return true;
    const std::string item(record.substr(0, record.size() - kRecordSuffix.size()));
    struct stat status {};
    // Links are not followed, so a dangling link in files/ still counts as the item.
    if (::fstatat(bin.files.get(), item.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      sweep.itemsLeft = true;
    } else if (errno != ENOENT) {
      sweep.complete = false;
    } else if (!IsRecent(bin.info.get(), name, settle) && ::unlinkat(bin.info.get(), name, 0) != 0) {
      sweep.complete = false;
    }
    return true;
  });
  // A folder that cannot be listed, or a cancel, leaves the sweep incomplete.
  sweep.complete = sweep.complete && listed;
  return sweep;
}

}  // namespace volmera_host::platform::trash
