#include "native/platform/drive_root.h"

#include <sys/stat.h>

namespace volmera_host::platform {

FileDescriptor OpenDriveRoot(const Drive& drive) {
  FileDescriptor fd = OpenFolderAt(AT_FDCWD, drive.root.c_str());
  struct stat info {};
  // The check of the letter and this open are two steps: make sure they saw the same folder.
  if (!fd.valid() || fstat(fd.get(), &info) != 0 || info.st_dev != drive.device) return FileDescriptor();
  return fd;
}

}  // namespace volmera_host::platform
