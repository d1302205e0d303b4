/*
 * Fills one NativeServices with a lambda for each service this build has, adapting the channel's
 * arguments to each service function and wrapping its result as an EncodableValue, or as a bool
 * for the two shell actions. cancelSearch stays empty, so a search cancel only cancels the search
 * jobs. answerBounds keeps its default.
 */
#include "native/plugin/native_services.h"

#include "native/services/drives/drive_info.h"
#include "native/services/duplicates/duplicate_finder.h"
#include "native/services/junk/junk_categories.h"
#include "native/services/metrics/system_metrics.h"
#include "native/services/programs/installed_programs.h"
#include "native/services/recycle/recycle_bin.h"
#include "native/services/search/file_search.h"
#include "native/services/shell/folder_picker.h"
#include "native/services/shell/shell_actions.h"

namespace volmera_host {

NativeServices BuiltServices() {
  NativeServices services;
  services.getDrives = [] { return engine::EncodableValue(GetDrives()); };
  services.recyclePaths = [](const NativeServices::TextList& paths) {
    return engine::EncodableValue(RecyclePaths(paths));
  };
  // An empty root means every drive's bin.
  services.getRecycleBinInfo = [] { return engine::EncodableValue(QueryRecycleBin(WideString())); };
  // The same empty root as the query above, so emptying reaches the bins the query reports on.
  services.emptyRecycleBin = [] { return engine::EncodableValue(EmptyRecycleBin(WideString())); };
  services.scanCleanableCategories = [](const std::string& driveLetter) {
    return engine::EncodableValue(ScanCleanableCategories(driveLetter));
  };
  services.performCleanup = [](const NativeServices::TextList& ids, const std::string& driveLetter,
                                std::optional<int64_t> recycleBinMinAge) {
    return engine::EncodableValue(PerformCleanup(ids, driveLetter, recycleBinMinAge));
  };
  services.getInstalledApps = [] { return engine::EncodableValue(GetInstalledApps()); };
  services.launchUninstaller = [](const std::string& command) {
    return engine::EncodableValue(LaunchUninstaller(command));
  };
  services.openInExplorer = [](const WideString& path) { return OpenInExplorer(path); };
  services.openFile = [](const WideString& path) { return OpenFile(path); };
  // Assigned as plain functions with no wrapping, so their own results must already be what the
  // slot returns.
  services.pickFolder = PickFolder;
  services.verifyAuthenticode = VerifyAuthenticode;
  services.findDuplicates = [](const WideString& root) { return FindDuplicates(root); };
  // Maps the dispatcher's names onto SearchRequest, rootPath becoming `root`; SearchFiles' result
  // is returned without wrapping.
  services.searchFiles = [](const SearchFilesArgs& args) {
    return SearchFiles(SearchRequest{.root = args.rootPath,
                                     .query = args.query,
                                     .extension = args.extension,
                                     .minSize = args.minSize,
                                     .maxSize = args.maxSize,
                                     .maxResults = args.maxResults});
  };
  // kCancelSearch cancels the search jobs themselves: the search needs nothing more.
  services.getSystemMetrics = [] { return engine::EncodableValue(CollectSystemMetrics()); };
  return services;
}

}  // namespace volmera_host
