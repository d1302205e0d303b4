// The uninstaller's program list over the fake channel: order, the filter, and launches.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/features/uninstaller/uninstaller_provider.h"
#include "tool_fakes.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using testing::failure;
using testing::success;

// Each uninstallString is "remove " followed by the name, so a launchUninstaller handler can tell
// programs apart by the command it receives. Size and version default to 0 and "".
EncodableMap program(const char* name, const char* publisher, int64_t size = 0, const char* version = "") {
  return EncodableMap{{"displayName", name}, {"publisher", publisher}, {"estimatedSizeBytes", size},
                      {"displayVersion", version}, {"uninstallString", std::string("remove ") + name}};
}

std::vector<QString> namesOf(const std::vector<InstalledApp>& apps) {
  std::vector<QString> names;
  for (const InstalledApp& app : apps) names.push_back(app.displayName);
  return names;
}

class UninstallerTest : public testing::ToolTest {
 protected:
  // The reply is posted through the manual scheduler, so runPending is what delivers it into the
  // notifier's state.
  void load(EncodableList programs) {
    services.log->handlers["getInstalledApps"] = [programs](const EncodableMap&) { return success(programs); };
    notifier.loadApps();
    manual.runPending();
  }

  // Built after the base fixture, so the services whose bridge and activity it borrows already
  // exist.
  UninstallerNotifier notifier{services.bridge, services.activity};
};

// The list is sorted by name without regard to case, so atlas comes before Editor even though "E"
// sorts before "a" in plain byte order. The filter matches a substring of the name or the
// publisher without regard to case, and the result keeps name order. A query of only blanks shows
// every program, and the last query set is kept as given.
TEST_F(UninstallerTest, ListsProgramsByNameAndFiltersByNameOrPublisher) {
  load({program("zip tool", "Micro Works"), program("Editor", "Acme"), program("atlas", "Microsoft Corp"),
        program("Mail", "Acme Micro")});
  EXPECT_EQ(namesOf(notifier.state().apps), (std::vector<QString>{"atlas", "Editor", "Mail", "zip tool"}));

  const struct {
    const char* query;
    std::vector<QString> shown;
  } cases[] = {
      {"   ", {"atlas", "Editor", "Mail", "zip tool"}},
      {"acme", {"Editor", "Mail"}},
      {" Micro", {"Mail"}},  // the blank counts: "Micro Works" and "Microsoft" begin with it
      {"MICRO", {"atlas", "Mail", "zip tool"}},
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    notifier.setQuery(c.query);
    EXPECT_EQ(namesOf(notifier.state().filteredApps()), c.shown) << c.query;
  }
  EXPECT_EQ(notifier.state().query, "nothing");
}

// A failed reload leaves the earlier list in place. isLoading stays true until the posted reply
// runs. Setting a query clears the error.
TEST_F(UninstallerTest, AFailedReadKeepsTheListAndSetsTheError) {
  load({program("Editor", "Acme")});
  services.log->handlers["getInstalledApps"] = [](const EncodableMap&) { return failure("APPS_ERROR", "x"); };
  notifier.loadApps();
  EXPECT_TRUE(notifier.state().isLoading);
  manual.runPending();
  EXPECT_FALSE(notifier.state().isLoading);
  EXPECT_EQ(notifier.state().apps.size(), 1u);
  EXPECT_TRUE(notifier.state().error.value_or("").startsWith(
      "Failed to load installed apps: AppException: Failed to retrieve installed applications."));
  notifier.setQuery("e");
  EXPECT_FALSE(notifier.state().error.has_value());
}

// The handler starts only the command "remove Editor", so Mail is refused. Launching Editor twice
// is allowed, and each successful start writes its own record. The version appears in the
// description, and bytesAffected is Editor's size, which is 0. An error reply answers false and
// writes no record.
TEST_F(UninstallerTest, EachStartedUninstallerIsRecordedAndARefusalIsNot) {
  load({program("Editor", "Acme", 0, "2.1"), program("Mail", "Acme", 5000)});
  const InstalledApp editor = notifier.state().apps[0];
  services.log->handlers["launchUninstaller"] = [](const EncodableMap& arguments) {
    return success(std::get<std::string>(*arguments.Find("command")) == "remove Editor");
  };

  std::vector<bool> answers;
  for (int i = 0; i < 2; ++i) notifier.launchUninstaller(editor).then([&](bool started) { answers.push_back(started); });
  notifier.launchUninstaller(notifier.state().apps[1]).then([&](bool started) { answers.push_back(started); });
  manual.runPending();
  std::sort(answers.begin(), answers.end());  // a refusal answers before the recorded launches
  EXPECT_EQ(answers, (std::vector<bool>{false, true, true}));

  const auto records = services.activity.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].title, "Uninstalled Editor");
  EXPECT_EQ(records[0].description, "Launched official uninstaller for Editor (v2.1)");
  EXPECT_EQ(records[0].bytesAffected, 0);
  EXPECT_EQ(records[0].itemCount, 1);
  EXPECT_EQ(records[0].category, ActivityCategory::uninstaller);

  services.log->handlers["launchUninstaller"] = [](const EncodableMap&) { return failure("LAUNCH_ERROR", "x"); };
  bool started = true;
  notifier.launchUninstaller(editor).then([&](bool answer) { started = answer; });
  manual.runPending();
  EXPECT_FALSE(started);
  EXPECT_EQ(services.activity.records().size(), 2u);
}

// The notifier is destroyed before the reply runs, yet the continuation still runs and the record
// is still written. Its bytes come from the app's estimatedSizeBytes of 4096.
TEST_F(UninstallerTest, AStartedUninstallerIsRecordedWhenTheNotifierHasGoneMeanwhile) {
  services.log->handlers["launchUninstaller"] = [](const EncodableMap&) { return success(true); };
  auto gone = std::make_unique<UninstallerNotifier>(services.bridge, services.activity);
  InstalledApp editor = InstalledApp::fromMap(program("Editor", "Acme", 4096));
  bool started = false;
  gone->launchUninstaller(editor).then([&](bool answer) { started = answer; });
  gone.reset();
  manual.runPending();
  EXPECT_TRUE(started);
  ASSERT_EQ(services.activity.records().size(), 1u);
  EXPECT_EQ(services.activity.records()[0].bytesAffected, 4096);
}

}  // namespace
}  // namespace volmera
