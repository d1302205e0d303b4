/*
 * Reads one installed-program entry from a reply map into InstalledApp, field by field through the
 * channel helpers: the estimated size as an integer, every other field as text.
 */
#include "app/models/installed_app.h"

#include "app/core/utils/channel_values.h"
#include "engine/channel_contract.h"

namespace volmera {

InstalledApp InstalledApp::fromMap(const engine::EncodableMap& map) {
  namespace program_key = engine::channel::installed_program;
  InstalledApp app;
  app.displayName = readText(map, program_key::kDisplayName);
  app.displayVersion = readText(map, program_key::kDisplayVersion);
  app.publisher = readText(map, program_key::kPublisher);
  app.installLocation = readText(map, program_key::kInstallLocation);
  app.uninstallString = readText(map, program_key::kUninstallString);
  app.installDate = readText(map, program_key::kInstallDate);
  app.estimatedSizeBytes = readInt(map, program_key::kEstimatedSizeBytes);
  // Dropping this call would let a malformed icon value pass without an error.
  readText(map, program_key::kDisplayIcon);  // checked like every field, not shown anywhere
  return app;
}

}  // namespace volmera
