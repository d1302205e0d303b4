// A walk over a folder tree level by level, nearest first, for a search that answers the first
// files it finds: the folders are listed the shallowest first, so a limited answer holds the
// files nearest the root. It keeps the rules of the ordered walk (folder_walker.h): it works
// relative to the root's open folder only, follows no link and never crosses into another
// mount.
//
// With threads, they list the folders of a level side by side and may begin the next level
// while the last folders of one are still listed, never the one after: when a folder at depth
// d is listed, every folder above depth d - 1 is done. The folders still to list are kept as
// their parent's number and their name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "native/platform/cancel_token.h"
#include "native/platform/folder_walker.h"
#include "native/platform/progress_signal.h"

namespace volmera_host::platform {

struct LevelWalkOptions {
  // Asked before every item by every thread: the walk stops, and what was visited stays.
  CancelToken cancel{};
  // Reported as items are listed and examined.
  ProgressSignal progress{};
  // Threads that list folders beside the calling one.
  int threads = 0;
  // Which regular files, by name, are worth their examination (one status query each) and a
  // visit; none takes every file. Called on the walk's threads, several at once.
  std::function<bool(std::string_view name)> examineFile{};
};

// Its calls are made one at a time, on any of the walk's threads. What it throws ends the walk
// and is thrown by WalkLevels once the walk's threads are done.
class LevelVisitor {
 public:
  virtual ~LevelVisitor() = default;
  // A folder about to be listed, with its path below the root ("a/b"): false leaves it out.
  virtual bool Enter(const WalkEntry& /*folder*/, std::string_view /*path*/) { return true; }
  // A regular file that was examined, in the folder at `folderPath` ("" for the root's own
  // files): false wants no file as deep as this one or deeper, so the walk lists no folder
  // holding such files and ends once the shallower ones are done (with threads, files nearer
  // the root may still come after).
  virtual bool Visit(const WalkEntry& file, std::string_view folderPath) = 0;
};

struct LevelWalkResult {
  bool complete = true;  // every folder that was to be listed was listed whole
  bool cancelled = false;
  bool rootUnreadable = false;
  // The most memory the folders still to list (and their parents, which name them) held.
  size_t queuePeakBytes = 0;
};

// Walks what the open folder `rootFd` holds; it stays the caller's and must stay open until
// the walk returns.
LevelWalkResult WalkLevels(int rootFd, const LevelWalkOptions& options, LevelVisitor& visitor);

}  // namespace volmera_host::platform
