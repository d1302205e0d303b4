#include "app/models/installed_app.h"

#include "app/core/utils/channel_values.h"

namespace volmera {

InstalledApp InstalledApp::fromMap(const engine::EncodableMap& map) {
  InstalledApp app;
  app.displayName = readText(map, "displayName");
  app.displayVersion = readText(map, "displayVersion");
  app.publisher = readText(map, "publisher");
  app.installLocation = readText(map, "installLocation");
  app.uninstallString = readText(map, "uninstallString");
  app.installDate = readText(map, "installDate");
  app.estimatedSizeBytes = readInt(map, "estimatedSizeBytes");
  readText(map, "displayIcon");  // checked like every field, not shown anywhere
  return app;
}

}  // namespace volmera
