#include "native/services/drives/drive_info.h"

#include <algorithm>

#include "engine/channel_contract.h"
#include "native/platform/saturating_size.h"
#include "native/platform/volume_label.h"

namespace volmera_host {
namespace {

using platform::Drive;
using platform::DriveKind;
using platform::VolumeSpace;
namespace drive_key = engine::channel::drive;

engine::EncodableMap DriveMap(char letter, const Drive* drive, const std::optional<VolumeSpace>& space) {
  const DriveKind kind = drive ? drive->kind : DriveKind::kNoRootDir;
  const bool known = kind != DriveKind::kUnknown && kind != DriveKind::kNoRootDir;
  const bool ready = known && drive->answered && space.has_value();
  // A size past int64 stops at its largest number; free never exceeds total, so used + free
  // == total and neither goes below 0.
  const int64_t total = ready ? platform::ClampSize(space->totalBytes) : 0;
  const int64_t free = ready ? std::min(platform::ClampSize(space->freeBytes), total) : 0;

  engine::EncodableMap map;
  map.Reserve(8);
  map.Append(drive_key::kDriveLetter, std::string(1, letter));
  map.Append(drive_key::kDriveType, static_cast<int32_t>(kind));
  map.Append(drive_key::kIsReady, ready);
  map.Append(drive_key::kVolumeName, known ? platform::VolumeLabel(*drive) : std::string());
  map.Append(drive_key::kFileSystem, known ? drive->fileSystem : std::string());
  map.Append(drive_key::kTotalBytes, total);
  map.Append(drive_key::kFreeBytes, free);
  map.Append(drive_key::kUsedBytes, total - free);
  return map;
}

// A drive whose folder did not even answer its look is not asked again.
std::vector<std::optional<VolumeSpace>> SpacesOf(const std::vector<Drive>& drives,
                                                 const platform::VolumeSpaceQuery& query,
                                                 std::chrono::milliseconds bound) {
  std::vector<std::string> roots;
  for (const Drive& drive : drives) {
    if (drive.answered) roots.push_back(drive.root);
  }
  std::vector<std::optional<VolumeSpace>> answered = platform::QueryVolumeSpaces(roots, bound, query);
  std::vector<std::optional<VolumeSpace>> spaces(drives.size());
  for (size_t i = 0, next = 0; i < drives.size(); ++i) {
    if (drives[i].answered) spaces[i] = std::move(answered[next++]);
  }
  return spaces;
}

}  // namespace

engine::EncodableMap GetDriveInfo(char16_t letter, platform::DriveTable& drives,
                                  const platform::VolumeSpaceQuery& query, std::chrono::milliseconds bound) {
  const char name = static_cast<char>(letter);
  // The table's fresh read, not ForLetter: checking a mount means touching it, which may hang.
  for (const Drive& drive : drives.Drives()) {
    if (drive.letter == name) return DriveMap(name, &drive, SpacesOf({drive}, query, bound).front());
  }
  return DriveMap(name, nullptr, std::nullopt);
}

engine::EncodableList GetDrives(platform::DriveTable& drives, const platform::VolumeSpaceQuery& query,
                                std::chrono::milliseconds bound) {
  const std::vector<Drive> list = drives.Drives();
  // All drives are asked at once, so a dead mount costs the bound once, not once per drive.
  const std::vector<std::optional<VolumeSpace>> spaces = SpacesOf(list, query, bound);
  engine::EncodableList maps;
  maps.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) maps.emplace_back(DriveMap(list[i].letter, &list[i], spaces[i]));
  return maps;
}

engine::EncodableMap GetDriveInfo(char16_t letter) {
  return GetDriveInfo(letter, platform::DriveTable::Instance(), platform::QueryVolumeSpace, kDriveQueryBound);
}

engine::EncodableList GetDrives() {
  return GetDrives(platform::DriveTable::Instance(), platform::QueryVolumeSpace, kDriveQueryBound);
}

}  // namespace volmera_host
