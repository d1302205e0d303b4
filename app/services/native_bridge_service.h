// The app's only caller of the method channel engine::channel::kNative. Each operation is one
// call with its argument map; replies are copied into plain values. Only the host's error
// replies are handled: each is logged under the operation's name and then becomes either an
// AppException subclass with a fixed user message (operations a screen waits on for data) or a
// harmless fallback (fire-and-forget operations). Every other failure (no handler, a reply of
// an unexpected type) reaches the caller unchanged, except in getSystemMetrics.
//
// UI thread only. Several calls may be outstanding at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/logging/logger.h"
#include "app/core/state/future.h"
#include "engine/app_client.h"
#include "engine/encodable_value.h"
#include "engine/sequence_checker.h"

namespace volmera {

class NativeBridgeService {
 public:
  using MapList = std::vector<engine::EncodableMap>;

  static NativeBridgeService& instance();

  explicit NativeBridgeService(std::unique_ptr<engine::MethodChannelClient> channel = nullptr);

  // Installs the channel to the host (done once at start-up). Until then every call fails with
  // ChannelNotImplementedError.
  void setChannel(std::unique_ptr<engine::MethodChannelClient> channel);

  Future<MapList> getDrives();
  Future<void> startScan(std::string driveLetter);
  Future<void> cancelScan();
  // Without a letter (or with an empty one) the host measures the system drive.
  Future<MapList> scanCleanableCategories(std::optional<std::string> driveLetter = std::nullopt);
  // With `recycleBinMinAge`, the Recycle Bin gives up only what has lain in it that long.
  Future<engine::EncodableMap> performCategoryCleanup(
      std::vector<std::string> categoryIds, std::optional<std::string> driveLetter = std::nullopt,
      std::optional<std::chrono::seconds> recycleBinMinAge = std::nullopt);
  Future<engine::EncodableMap> recyclePaths(std::vector<std::string> paths);
  Future<MapList> findDuplicates(std::string rootPath);
  Future<MapList> searchFiles(std::string rootPath, std::string query, std::string extension,
                              int64_t minSize, int64_t maxResults, int64_t maxSize = 0);
  Future<void> cancelSearch();
  // False when the item could not be shown: nothing on the desktop took it, or the call failed.
  Future<bool> openInExplorer(std::string path);
  Future<void> openFile(std::string path);
  // The chosen folder, or none when the picker was cancelled (or failed).
  Future<std::optional<std::string>> pickFolder();
  Future<MapList> getInstalledApps();
  Future<bool> launchUninstaller(std::string command);
  // Never fails: any failure gives an empty map (no new sample).
  Future<engine::EncodableMap> getSystemMetrics();

 private:
  Future<engine::EncodableValue> invoke(const std::string& method,
                                        engine::EncodableValue arguments = {});
  // Inside a handler of a ChannelError: logs `logText` at level severe with the error attached,
  // then throws `Exception` with `userMessage` and the error as its cause.
  template <typename Exception>
  [[noreturn]] void fail(const std::string& logText, const std::string& userMessage);
  // Inside a handler of a ChannelError: logs `logText` at level warning with the error attached.
  void warn(const std::string& logText);

  std::unique_ptr<engine::MethodChannelClient> channel_;
  Logger log_{"NativeBridgeService"};
  engine::SequenceChecker sequence_;
};

}  // namespace volmera
