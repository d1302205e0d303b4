// The drive table over any mountinfo text and any VOLMERA_SUBST value: lines are parsed or
// skipped, and the drives, the snapshot and each letter can be asked for. The substituted
// folders are looked at by a stand-in, so no input reaches a real folder that way.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "native/platform/drive_table.h"

namespace {

using volmera_host::platform::FolderIdentity;

// A folder whose name holds "gone" is missing; any other is a folder of its own.
std::optional<FolderIdentity> StandInLookUp(const std::string& folder) {
  if (folder.find("gone") != std::string::npos) return std::nullopt;
  return FolderIdentity{.path = folder, .device = 1 + std::hash<std::string>{}(folder) % 3, .inode = folder.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string subst = input.ConsumeRandomLengthString(512);
  const std::string mountInfo = input.ConsumeRemainingBytesAsString();
  volmera_host::platform::ParseMountInfo(mountInfo);
  volmera_host::platform::DriveTable table = volmera_host::platform::DriveTable::FromMountInfoSource(
      [mountInfo] { return mountInfo; }, subst,
      volmera_host::platform::FolderChecks{.lookUp = StandInLookUp, .bound = std::chrono::seconds(5)});
  for (const volmera_host::platform::Drive& drive : table.Drives()) {
    // A substituted folder is looked at by the stand-in; a mount's root is only stat'ed.
    if (drive.mountId == 0) table.ForLetter(drive.letter);
  }
  table.Snapshot();
  table.MountPoints();
  return 0;
}
