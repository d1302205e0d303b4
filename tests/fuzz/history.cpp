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
  const std::filesystem::path file = volmera_fuzz::FreshFolder() / "shared_preferences.json";
  auto store = std::make_shared<volmera::PreferencesStore>(file, [](const std::filesystem::path&, const std::string&) {});
  store->setString(volmera::ActivityService::kHistoryKey, std::string(reinterpret_cast<const char*>(data), size));
  volmera::ActivityService service([store] { return store; });
  service.initialize();
  for (const volmera::ActivityRecord& record : service.records()) record.toMap();
  service.calculateStats();
  scheduler.runPending();
  return 0;
}
