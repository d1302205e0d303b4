// The names both ends of the app's channels agree on: the two channels and every method of the
// native one. The app calls them and the host dispatches them by these constants alone, so a
// name lives here once. They are wire names: stored files and peers rely on them, so they are
// never renamed; where a C++ name on one side differs, it is noted beside the method.
#pragma once

namespace engine::channel {

// Every call from the app to the host's system services.
inline constexpr char kNative[] = "com.volmera.app/native";
// The drive scanner's events, streamed to whoever listens in the app.
inline constexpr char kScan[] = "com.volmera.app/scan";

// The methods of kNative, matched whole and case-sensitively.
namespace method {
inline constexpr char kGetDrives[] = "getDrives";
inline constexpr char kStartScan[] = "startScan";
inline constexpr char kCancelScan[] = "cancelScan";
inline constexpr char kScanCleanableCategories[] = "scanCleanableCategories";
// The app's NativeBridgeService::performCategoryCleanup.
inline constexpr char kPerformCleanup[] = "performCleanup";
inline constexpr char kRecyclePaths[] = "recyclePaths";
inline constexpr char kGetRecycleBinInfo[] = "getRecycleBinInfo";
inline constexpr char kEmptyRecycleBin[] = "emptyRecycleBin";
inline constexpr char kGetInstalledApps[] = "getInstalledApps";
inline constexpr char kLaunchUninstaller[] = "launchUninstaller";
// The app's NativeBridgeService::findDuplicates and the host's NativeServices::findDuplicates.
inline constexpr char kStartDuplicateScan[] = "startDuplicateScan";
inline constexpr char kSearchFiles[] = "searchFiles";
inline constexpr char kCancelSearch[] = "cancelSearch";
inline constexpr char kOpenInExplorer[] = "openInExplorer";
inline constexpr char kOpenFile[] = "openFile";
inline constexpr char kPickFolder[] = "pickFolder";
inline constexpr char kVerifyAuthenticode[] = "verifyAuthenticode";
inline constexpr char kGetSystemMetrics[] = "getSystemMetrics";
}  // namespace method

}  // namespace engine::channel
