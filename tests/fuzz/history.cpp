// The activity history over any stored text, as a hand-edited preferences file may hold it:
// the records that can be read are loaded, encoded again, and condensed into the statistics.
#include <cstdint>
#include <string>

#include "app/core/state/scheduler.h"
#include "app/services/activity_service.h"
#include "app/services/preferences_store.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static volmera::ManualScheduler scheduler;
  static const bool installed = (volmera::setScheduler(&scheduler), true);
  (void)installed;
  // One store for the whole run, never written to disk: each input replaces the history in it.
  static const auto store = std::make_shared<volmera::PreferencesStore>(
      volmera_fuzz::FreshFolder() / "shared_preferences.json", [](const std::filesystem::path&, const std::string&) {});
  store->setString(volmera::ActivityService::kHistoryKey, std::string(reinterpret_cast<const char*>(data), size));
  volmera::ActivityService service([] { return store; });
  service.initialize();
  for (const volmera::ActivityRecord& record : service.records()) record.toMap();
  service.calculateStats();
  scheduler.runPending();
  // What the service kept aside of an unreadable history goes too, so the store never grows.
  store->remove(store->keysStartingWith(""));
  return 0;
}
