#include <sys/stat.h>

#include "native/platform/linux/trash_bins.h"
#include "native/platform/linux/trash_location.h"
#include "native/platform/trash.h"

namespace volmera_host::platform {

TrashFolders TrashFolders::Find(std::chrono::milliseconds bound) {
  using Identity = std::optional<std::pair<dev_t, ino_t>>;
  std::vector<BoundedCall<Identity>> calls;
  // The same query, and so the same key, as measuring the trash: a home that hangs holds one
  // thread however often it is asked about.
  calls.push_back({.key = "home trash", .call = [] {
                     Identity identity;
                     struct stat status {};
                     if (std::optional<trash::TrashBin> bin = trash::OpenHomeTrash(false);
                         bin && ::fstat(bin->folder.get(), &status) == 0) {
                       identity.emplace(status.st_dev, status.st_ino);
                     }
                     return identity;
                   }});
  TrashFolders folders;
  if (std::optional<Identity> answer = std::move(RunBounded(std::move(calls), bound).front())) {
    folders.homeTrash_ = *answer;
  }
  return folders;
}

bool TrashFolders::Holds(std::string_view name, dev_t device, ino_t inode) const {
  return trash::IsTrashFolderName(name) || (homeTrash_ && homeTrash_->first == device && homeTrash_->second == inode);
}

}  // namespace volmera_host::platform
