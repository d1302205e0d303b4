#include "app/models/drive_info.h"

#include "app/core/utils/channel_values.h"

namespace volmera {

DriveType driveTypeFromCode(int64_t code) {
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
    default: return QStringLiteral("Unknown Drive");
  }
}

DriveInfo DriveInfo::fromMap(const engine::EncodableMap& map) {
  DriveInfo drive;
  drive.driveLetter = readText(map, "driveLetter", QStringLiteral("?"));
  drive.volumeName = readText(map, "volumeName");
  drive.fileSystem = readText(map, "fileSystem");
  drive.totalBytes = readInt(map, "totalBytes");
  drive.usedBytes = readInt(map, "usedBytes");
  drive.freeBytes = readInt(map, "freeBytes");
  drive.driveType = driveTypeFromCode(readInt(map, "driveType"));
  drive.isReady = readBool(map, "isReady", true);
  return drive;
}

QString DriveInfo::displayLabel() const {
  const QString name = volumeName.isEmpty() ? QStringLiteral("Local Disk") : volumeName;
  return driveLetter + QStringLiteral(": \u2014 ") + name + QStringLiteral(" (") + fileSystem + QStringLiteral(")");
}

QString DriveInfo::toString() const {
  return QStringLiteral("DriveInfo(") + driveLetter + QStringLiteral(": ") + QString::number(usedBytes) +
         QStringLiteral("/") + QString::number(totalBytes) + QStringLiteral(")");
}

}  // namespace volmera
