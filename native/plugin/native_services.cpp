#include "native/plugin/native_services.h"

#include "native/services/drives/drive_info.h"
#include "native/services/recycle/recycle_bin.h"

namespace volmera_host {

NativeServices BuiltServices() {
  NativeServices services;
  services.getDrives = [] { return engine::EncodableValue(GetDrives()); };
  services.recyclePaths = [](const NativeServices::TextList& paths) {
    return engine::EncodableValue(RecyclePaths(paths));
  };
  // An empty root means every drive's bin.
  services.getRecycleBinInfo = [] { return engine::EncodableValue(QueryRecycleBin(WideString())); };
  services.emptyRecycleBin = [] { return engine::EncodableValue(EmptyRecycleBin(WideString())); };
  // Not built yet, so their methods answer not-implemented: scanCleanableCategories,
  // performCleanup, getInstalledApps, launchUninstaller, findDuplicates, searchFiles,
  // cancelSearch, openInExplorer, openFile, pickFolder, verifyAuthenticode, getSystemMetrics.
  return services;
}

}  // namespace volmera_host
