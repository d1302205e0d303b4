// Reaching a folder that something will delete in only through folders nobody else can
// change. A folder is trusted by a user when it belongs to that user or to root and nobody
// else may write in it, unless it is sticky (where others may add their own entries, but
// never rename or remove the user's). Every folder on the way is trusted, or the folder is
// not reached at all: anyone who could write in one of them could swap what lies below for
// a link or for a folder of their choosing.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "native/platform/linux/file_descriptor.h"

namespace volmera_host::platform {

bool IsTrustedFolder(const struct stat& status, uid_t user);

// The real path of the folder `path` (absolute) names, resolved from "/" one name at a time:
// every folder on the way must be trusted, and a link is followed only when it belongs to the
// user or root (it then lies in a trusted folder, so nobody else could have placed it). The
// folder itself must be trusted too. Nothing when any of that fails. A part that does not
// exist is kept as written (without ".."): OpenTrustedFolder opens it, once it is there, as it
// opens everything.
std::optional<std::string> ResolveTrustedFolder(const std::string& path, uid_t user);

// Opens `relative` ("" for the anchor itself) below the anchor folder `anchorPath` (absolute,
// as ResolveTrustedFolder gives it) without following any link, and below the anchor without
// crossing into another mount either: the anchor itself may be a mount (a temporary folder
// often is) when the mount shows a whole file system, not a folder bound there from elsewhere;
// a folder below it that begins a mount is someone else's tree bound there. Every folder on
// the way, the anchor's ancestors included, must be trusted. Invalid when anything fails.
FileDescriptor OpenTrustedFolder(const std::string& anchorPath, std::string_view relative, uid_t user);

}  // namespace volmera_host::platform
