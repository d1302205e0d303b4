// One installed program from the uninstall entries, read from one reply map of getInstalledApps.
#pragma once

#include <cstdint>

#include <QString>

#include "engine/encodable_value.h"

namespace volmera {

struct InstalledApp {
  QString displayName;
  QString displayVersion;
  QString publisher;
  QString installLocation;
  QString uninstallString;
  QString installDate;  // the entry's own text, as it stands
  int64_t estimatedSizeBytes = 0;

  // A value of the wrong kind throws TypeError ("displayIcon" too, though it is not kept).
  static InstalledApp fromMap(const engine::EncodableMap& map);

  friend bool operator==(const InstalledApp&, const InstalledApp&) = default;
};

}  // namespace volmera
