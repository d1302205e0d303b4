#include "native/platform/linux/trash_tree.h"

#include "native/platform/linux/mount_root.h"
#include "native/platform/folder_walker.h"

namespace volmera_host::platform::trash {
namespace {

struct stat StatusOf(const WalkEntry& entry) {
  struct stat status {};
  status.st_mode = entry.mode;
  // What could not be examined belongs to no one, so nothing is done to it on trust.
  status.st_uid = entry.hasStatus ? entry.owner : static_cast<uid_t>(-1);
  status.st_size = entry.sizeBytes;
  status.st_dev = entry.device;
  status.st_ino = entry.inode;
  return status;
}

// The tree visitor's calls, from the one walker.
class Adapter : public WalkVisitor {
 public:
  explicit Adapter(TreeVisitor& visitor) : visitor_(visitor) {}

  void Visit(const WalkEntry& entry) override {
    if (entry.kind == WalkEntryKind::kMountPoint) {
      complete = false;  // another file system mounted inside: left alone
      return;
    }
    visitor_.Item(entry.folderFd, std::string(entry.name), StatusOf(entry));
  }
  bool Enter(const WalkEntry& folder) override {
    visitor_.EnterFolder(folder.folderFd, std::string(folder.name), StatusOf(folder));
    return true;
  }
  void Leave(const WalkEntry& folder) override { visitor_.LeaveFolder(folder.folderFd, std::string(folder.name)); }

  bool complete = true;

 private:
  TreeVisitor& visitor_;
};

}  // namespace

bool WalkTree(int rootFd, TreeVisitor& visitor, const CancelToken& cancel, const ProgressSignal& progress) {
  // The starting folder may itself be where another file system is mounted.
  if (IsMountRoot(rootFd)) return false;
  Adapter adapter(visitor);
  const WalkOptions options{.kinds = kWalkFiles | kWalkLinks | kWalkSpecial | kWalkMountPoints,
                            .order = WalkOrder::kPostOrder,
                            .cancel = cancel,
                            .progress = progress};
  const WalkResult result = WalkFolder(rootFd, options, adapter);
  return result.complete && !result.cancelled && adapter.complete;
}

}  // namespace volmera_host::platform::trash
