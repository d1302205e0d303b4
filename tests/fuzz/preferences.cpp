// The preferences file over any content: the store opens it (or sets it aside when it is no
// JSON object), and the settings read their values from it whatever their types.
#include <cstdint>
#include <string>

#include "app/core/state/scheduler.h"
#include "app/services/preferences_store.h"
#include "app/services/settings_service.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static volmera::ManualScheduler scheduler;
  static const bool installed = (volmera::setScheduler(&scheduler), true);
  (void)installed;
  const std::filesystem::path file = volmera_fuzz::FreshFolder() / "shared_preferences.json";
  volmera_fuzz::WriteFile(file, std::string(reinterpret_cast<const char*>(data), size));
  // Nothing is written back: the input is what the store reads.
  auto store = std::make_shared<volmera::PreferencesStore>(file, [](const std::filesystem::path&, const std::string&) {});
  for (const std::string& key : store->keysStartingWith("")) {
    store->getString(key);
    store->getBool(key);
    store->getInt(key);
    store->getValue(key);
  }
  volmera::SettingsService settings([store] { return store; });
  settings.initialize();
  settings.getThemeMode();
  settings.getAutoCleanTempOnExit();
  settings.getConfirmDeletion();
  settings.getNotifyOnLowDisk();
  settings.getSkipReparsePoints();
  settings.getLowDiskThresholdGb();
  scheduler.runPending();
  return 0;
}
