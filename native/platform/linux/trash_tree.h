// A walk over everything below one folder that follows no link and enters no mount, on the
// one folder walker: a trashed tree of any depth can be measured and removed.
#pragma once

#include <sys/stat.h>

#include <string>

#include "native/platform/cancel_token.h"
#include "native/platform/progress_signal.h"

namespace volmera_host::platform::trash {

class TreeVisitor {
 public:
  virtual ~TreeVisitor() = default;
  // Anything that is not a folder (links included), in the folder `dirFd`.
  virtual void Item(int dirFd, const std::string& name, const struct stat& status) = 0;
  // Just before the folder `name` in `dirFd` is opened.
  virtual void EnterFolder(int /*dirFd*/, const std::string& /*name*/, const struct stat& /*status*/) {}
  // After everything below the folder `name` in `dirFd` was visited.
  virtual void LeaveFolder(int /*dirFd*/, const std::string& /*name*/) {}
};

// Visits everything below `rootFd` (not the root itself), reporting `progress` as it moves.
// False when some part could not be visited: a folder that would not open or list, a mount
// inside, a tree moved meanwhile, or a `cancel` that stopped it. A root that is itself a mount
// point is not entered at all.
bool WalkTree(int rootFd, TreeVisitor& visitor, const CancelToken& cancel = {}, const ProgressSignal& progress = {});

}  // namespace volmera_host::platform::trash
