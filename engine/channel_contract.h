// The names both ends of the app's channels agree on: the two channels, every method of the
// native one and the keys of the answers both sides read. The app calls and reads, the host
// dispatches and writes by these constants alone, so a name lives here once. They are wire
// names: stored files and peers rely on them, so they are never renamed; where a C++ name on
// one side differs, it is noted beside the method.
#pragma once

namespace engine::channel {

// Every call from the app to the host's system services.
inline constexpr char kNative[] = "com.volmera.app/native";
// The drive scanner's events, streamed to whoever listens in the app; the shape of its
// "batch" event is engine/scan_batch_shape.h.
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

// The keys of the answers both sides read.

// One drive of kGetDrives; kUsedBytes + kFreeBytes == kTotalBytes.
namespace drive {
inline constexpr char kDriveLetter[] = "driveLetter";
inline constexpr char kDriveType[] = "driveType";
inline constexpr char kIsReady[] = "isReady";
inline constexpr char kVolumeName[] = "volumeName";
inline constexpr char kFileSystem[] = "fileSystem";
inline constexpr char kTotalBytes[] = "totalBytes";
inline constexpr char kFreeBytes[] = "freeBytes";
inline constexpr char kUsedBytes[] = "usedBytes";
}  // namespace drive

// One hit of kSearchFiles, each key once.
namespace search_hit {
inline constexpr char kPath[] = "path";
inline constexpr char kName[] = "name";
inline constexpr char kExtension[] = "extension";
inline constexpr char kSizeBytes[] = "sizeBytes";            // the file's length
inline constexpr char kAllocatedBytes[] = "allocatedBytes";  // what it holds on disk
inline constexpr char kModifiedTime[] = "modifiedTime";      // whole seconds since 1970-01-01 UTC
inline constexpr char kIsDirectory[] = "isDirectory";
}  // namespace search_hit

// One category of kScanCleanableCategories.
namespace junk_category {
inline constexpr char kId[] = "id";
inline constexpr char kName[] = "name";
inline constexpr char kDescription[] = "description";
inline constexpr char kGroup[] = "group";
inline constexpr char kIsSafe[] = "isSafe";
inline constexpr char kTotalBytes[] = "totalBytes";
inline constexpr char kItemCount[] = "itemCount";
}  // namespace junk_category

// The answer of kPerformCleanup. kBreakdown lists one map per category asked for: its
// junk_category::kId, kName and kItemCount, and kBytes.
namespace cleanup_summary {
inline constexpr char kBytesCleaned[] = "bytesCleaned";
inline constexpr char kItemsDeleted[] = "itemsDeleted";
inline constexpr char kErrorsCount[] = "errorsCount";
inline constexpr char kBreakdown[] = "breakdown";
inline constexpr char kBytes[] = "bytes";  // what one category freed
}  // namespace cleanup_summary

// One set of kStartDuplicateScan: files of the same content, kPaths and kDates (the files'
// modification times) in the same order.
namespace duplicate_set {
inline constexpr char kHash[] = "hash";
inline constexpr char kFileSize[] = "fileSize";
inline constexpr char kWastedBytes[] = "wastedBytes";
inline constexpr char kCount[] = "count";
inline constexpr char kPaths[] = "paths";
inline constexpr char kDates[] = "dates";
}  // namespace duplicate_set

// One program of kGetInstalledApps.
namespace installed_program {
inline constexpr char kDisplayName[] = "displayName";
inline constexpr char kDisplayVersion[] = "displayVersion";
inline constexpr char kPublisher[] = "publisher";
inline constexpr char kInstallLocation[] = "installLocation";
inline constexpr char kUninstallString[] = "uninstallString";
inline constexpr char kInstallDate[] = "installDate";
inline constexpr char kDisplayIcon[] = "displayIcon";
inline constexpr char kEstimatedSizeBytes[] = "estimatedSizeBytes";
}  // namespace installed_program

}  // namespace engine::channel
