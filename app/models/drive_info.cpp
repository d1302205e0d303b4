/*
 * Reads a drive from a reply map and turns its numeric type into the DriveType enum and a display
 * name. fromMap passes the type code through driveTypeFromCode, and displayLabel and toString
 * build their text from the fields read.
 */
#include "app/models/drive_info.h"

#include "app/core/utils/channel_values.h"
#include "engine/channel_contract.h"

namespace volmera {

DriveType driveTypeFromCode(int64_t code) {
  // The range 0 to 6 covers exactly the enum's values, so the cast always lands on an enumerator;
  // 7 or -1 become unknown.
  if (code >= 0 && code <= 6) return static_cast<DriveType>(code);
  return DriveType::unknown;
}

QString driveTypeDisplayName(DriveType type) {
  switch (type) {
    case DriveType::fixed: return QStringLiteral("Local Disk");
    case DriveType::removable: return QStringLiteral("Removable Drive");
    case DriveType::network: return QStringLiteral("Network Drive");
    case DriveType::cdRom: return QStringLiteral("CD/DVD Drive");
    case DriveType::ramDisk: return QStringLiteral("RAM Disk");
    // Both unknown and noRootDir end up here.
    default: return QStringLiteral("Unknown Drive");
  }
}

DriveInfo DriveInfo::fromMap(const engine::EncodableMap& map) {
  namespace drive_key = engine::channel::drive;
  DriveInfo drive;
  // The "?" fallback matches the header's initializer for a drive without a letter.
  drive.driveLetter = readText(map, drive_key::kDriveLetter, QStringLiteral("?"));
  drive.volumeName = readText(map, drive_key::kVolumeName);
  drive.fileSystem = readText(map, drive_key::kFileSystem);
  drive.totalBytes = readInt(map, drive_key::kTotalBytes);
  drive.usedBytes = readInt(map, drive_key::kUsedBytes);
  drive.freeBytes = readInt(map, drive_key::kFreeBytes);
  // The code is read as a plain integer before it is mapped, so an unexpected number becomes
  // unknown, never an out-of-range enum value.
  drive.driveType = driveTypeFromCode(readInt(map, drive_key::kDriveType));
  drive.isReady = readBool(map, drive_key::kIsReady, true);
  return drive;
}

QString DriveInfo::displayLabel() const {
  // Only an empty volume name is replaced. An empty file system is printed as it stands, so a
  // drive "D" named "Data" with none gives "D: — Data ()".
  const QString name = volumeName.isEmpty() ? QStringLiteral("Local Disk") : volumeName;
  return driveLetter + QStringLiteral(": \u2014 ") + name + QStringLiteral(" (") + fileSystem + QStringLiteral(")");
}

QString DriveInfo::toString() const {
  // Raw byte counts, unformatted: used 500 of 1000 gives "DriveInfo(C: 500/1000)".
  return QStringLiteral("DriveInfo(") + driveLetter + QStringLiteral(": ") + QString::number(usedBytes) +
         QStringLiteral("/") + QString::number(totalBytes) + QStringLiteral(")");
}

}  // namespace volmera
