// The user's settings. The service keeps no values of its own: every getter reads the
// preferences store and every setter writes it. Getters give the default when the key is
// missing, holds another type, or the store is not open yet.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "app/core/logging/logger.h"
#include "app/core/state/future.h"
#include "app/core/theme/theme_mode.h"
#include "app/services/preferences_store.h"

namespace volmera {

class SettingsService {
 public:
  using StoreOpener = std::function<std::shared_ptr<PreferencesStore>()>;

  static constexpr std::string_view kThemeModeKey = "volmera_theme_mode";
  static constexpr std::string_view kAutoCleanTempOnExitKey = "volmera_auto_clean_temp_exit";
  static constexpr std::string_view kConfirmDeletionKey = "volmera_confirm_deletion";
  static constexpr std::string_view kNotifyOnLowDiskKey = "volmera_notify_low_disk";
  static constexpr std::string_view kSkipReparsePointsKey = "volmera_skip_reparse_points";
  static constexpr std::string_view kLowDiskThresholdGbKey = "volmera_low_disk_threshold_gb";

  static SettingsService& instance();

  explicit SettingsService(StoreOpener openStore = &PreferencesStore::shared);

  // Opens the store the first time; later calls do nothing.
  Future<void> initialize();

  ThemeMode getThemeMode() const;
  bool getAutoCleanTempOnExit() const;
  bool getConfirmDeletion() const;
  bool getNotifyOnLowDisk() const;
  bool getSkipReparsePoints() const;
  int64_t getLowDiskThresholdGb() const;

  // Each completes once the store reports the write of the value ended, whether it succeeded
  // or not; a failed write is logged. Before initialize they store nothing and complete at once.
  Future<void> setThemeMode(ThemeMode mode);
  Future<void> setAutoCleanTempOnExit(bool value);
  Future<void> setConfirmDeletion(bool value);
  Future<void> setNotifyOnLowDisk(bool value);
  Future<void> setSkipReparsePoints(bool value);

 private:
  bool getBool(std::string_view key, bool fallback) const;
  Future<void> write(std::string_view key, nlohmann::ordered_json value);

  StoreOpener openStore_;
  std::shared_ptr<PreferencesStore> store_;
  Logger log_{"SettingsService"};
};

}  // namespace volmera
