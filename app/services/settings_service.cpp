/*
 * Reads and writes each setting straight through a PreferencesStore that initialize opens, with a
 * per-setting default whenever the store is absent or the value is missing or mistyped. Writes
 * turn the store's completion callback into a Future that always completes, logging a failure
 * instead of passing it on.
 */
#include "app/services/settings_service.h"

namespace volmera {

SettingsService& SettingsService::instance() {
  static SettingsService service;
  return service;
}

SettingsService::SettingsService(StoreOpener openStore) : openStore_(std::move(openStore)) {}

Future<void> SettingsService::initialize() {
  // Only a successful open is kept: after a throw store_ stays null, so the next call tries again.
  if (!store_) {
    try {
      store_ = openStore_();
    } catch (...) {
      // The exception travels in the returned future, not out of this call.
      return Future<void>::failed(std::current_exception());
    }
  }
  return Future<void>::ready();
}

ThemeMode SettingsService::getThemeMode() const {
  // Without a store the text is none, which matches neither string, so the result is dark; any
  // other stored text gives dark too.
  const auto text = store_ ? store_->getString(kThemeModeKey) : std::nullopt;
  if (text == "light") return ThemeMode::light;
  if (text == "system") return ThemeMode::system;
  return ThemeMode::dark;
}

bool SettingsService::getBool(std::string_view key, bool fallback) const {
  if (!store_) return fallback;
  return store_->getBool(key).value_or(fallback);
}

bool SettingsService::getAutoCleanTempOnExit() const { return getBool(kAutoCleanTempOnExitKey, false); }

bool SettingsService::getConfirmDeletion() const { return getBool(kConfirmDeletionKey, true); }

bool SettingsService::getNotifyOnLowDisk() const { return getBool(kNotifyOnLowDiskKey, true); }

bool SettingsService::getSkipReparsePoints() const { return getBool(kSkipReparsePointsKey, true); }

int64_t SettingsService::getLowDiskThresholdGb() const {
  // 15 is the default both without a store and when the key is missing or mistyped.
  if (!store_) return 15;
  return store_->getInt(kLowDiskThresholdGbKey).value_or(15);
}

Future<void> SettingsService::write(std::string_view key, nlohmann::ordered_json value) {
  if (!store_) return Future<void>::ready();
  Promise<void> written;
  // Completes once the write has ended, whether or not it stored the value.
  auto saved = [log = log_, name = std::string(key), written](std::exception_ptr error) mutable {
    if (error) log.warning("Failed to save setting " + name, error);
    written.setValue();
  };
  try {
    store_->setValue(key, std::move(value), saved);
  } catch (const std::exception&) {
    // A throw from the store, such as an unwritable one, goes through the same callback, so the
    // future completes either way.
    saved(std::current_exception());
  }
  return written.future();
}

Future<void> SettingsService::setThemeMode(ThemeMode mode) {
  // Stored as the same strings getThemeMode reads back.
  return write(kThemeModeKey, mode == ThemeMode::system ? "system" : mode == ThemeMode::light ? "light" : "dark");
}

Future<void> SettingsService::setAutoCleanTempOnExit(bool value) { return write(kAutoCleanTempOnExitKey, value); }

Future<void> SettingsService::setConfirmDeletion(bool value) { return write(kConfirmDeletionKey, value); }

Future<void> SettingsService::setNotifyOnLowDisk(bool value) { return write(kNotifyOnLowDiskKey, value); }

Future<void> SettingsService::setSkipReparsePoints(bool value) { return write(kSkipReparsePointsKey, value); }

}  // namespace volmera
