// A drive of the computer as the drive list shows it, read from one reply map of getDrives.
#pragma once

#include <cstdint>

#include <QHashFunctions>
#include <QString>

#include "engine/encodable_value.h"

namespace volmera {

// The kind of a drive, each value with the Windows drive-type code it stands for.
enum class DriveType : int { unknown = 0, noRootDir = 1, removable = 2, fixed = 3, network = 4, cdRom = 5, ramDisk = 6 };

// The value whose code is `code`; `unknown` for any other number.
DriveType driveTypeFromCode(int64_t code);
// "Local Disk", "Removable Drive", "Network Drive", "CD/DVD Drive", "RAM Disk", else "Unknown Drive".
QString driveTypeDisplayName(DriveType type);

struct DriveInfo {
  QString driveLetter = QStringLiteral("?");  // one upper-case letter, no colon
  QString volumeName{};
  QString fileSystem{};
  int64_t totalBytes = 0;
  int64_t usedBytes = 0;
  int64_t freeBytes = 0;
  DriveType driveType = DriveType::unknown;
  bool isReady = true;

  // Reads a reply map; a value of the wrong kind throws TypeError.
  static DriveInfo fromMap(const engine::EncodableMap& map);

  QString typeLabel() const { return driveTypeDisplayName(driveType); }
  bool isSystemDrive() const { return driveLetter.toUpper() == QStringLiteral("C"); }
  // "C: — Windows (NTFS)"; "Local Disk" stands in for a missing volume name.
  QString displayLabel() const;
  // "DriveInfo(C: <used>/<total>)".
  QString toString() const;

  // A drive is identified by its letter alone, so a record from a newer load is the same drive.
  friend bool operator==(const DriveInfo& a, const DriveInfo& b) { return a.driveLetter == b.driveLetter; }
};

inline size_t qHash(const DriveInfo& drive, size_t seed = 0) { return qHash(drive.driveLetter, seed); }

}  // namespace volmera
