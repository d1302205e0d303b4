/*
 * Tests SettingsService against a JSON preferences file in a folder of the base fixture's own.
 * Each test may lay down raw file contents first. It then builds a service whose factory opens a
 * store on that file, awaits initialize, and checks the getters, the setters' futures and what is
 * left on disk. Getters answer from memory after initialize, and setters return futures that
 * complete once the save is done. Opening a second service on the same file is how a test checks
 * what a reload sees.
 */
#include <gtest/gtest.h>

#include <future>

#include <nlohmann/json.hpp>

#include "app/services/preferences_store.h"
#include "app/services/settings_service.h"
#include "services_test_support.h"

namespace volmera {
namespace {

using testing::readFile;
using testing::writeFile;

class SettingsTest : public testing::ServiceTest {
 protected:
  // The file sits in a subfolder that nothing creates until store() or a save does, so a fresh
  // test starts with no file at all.
  std::filesystem::path file = folder / "volmera" / "shared_preferences.json";

  // The factory captures this and opens a new store on file each call, so two calls in one test
  // give two independent services reading the same file.
  SettingsService openSettings() {
    SettingsService settings([this] { return openStore(file); });
    await(settings.initialize());
    return settings;
  }

  // The subfolder is made first because the fixture never creates it. The dump is compact and
  // keeps the insertion order of ordered_json.
  void store(const nlohmann::ordered_json& values) {
    std::filesystem::create_directories(file.parent_path());
    writeFile(file, values.dump());
  }

  // Only the names of direct entries are listed, and they are sorted. For example,
  // "shared_preferences.json" sorts before its ".corrupt-" copy because it is a prefix of that
  // name.
  std::vector<std::filesystem::path> filesInFolder() const {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
      names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The values a store with no stored keys gives: dark theme, auto-clean off, the other three
// switches on, and a 15 GB threshold.
void expectDefaults(const SettingsService& settings) {
  EXPECT_EQ(settings.getThemeMode(), ThemeMode::dark);
  EXPECT_FALSE(settings.getAutoCleanTempOnExit());
  EXPECT_TRUE(settings.getConfirmDeletion());
  EXPECT_TRUE(settings.getNotifyOnLowDisk());
  EXPECT_TRUE(settings.getSkipReparsePoints());
  EXPECT_EQ(settings.getLowDiskThresholdGb(), 15);
}

TEST_F(SettingsTest, FreshInstallationReadsDefaults) {
  expectDefaults(openSettings());
  // Opening and reading alone must leave the folder without a store file.
  EXPECT_FALSE(std::filesystem::exists(file));  // reading creates nothing
}

// A relative XDG_CONFIG_HOME is ignored and HOME/.config is used instead. These setenv calls stay
// in effect for the rest of the process.
TEST_F(SettingsTest, DefaultStoreLivesUnderTheConfigHome) {
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(PreferencesStore::defaultFile(), "/cfg/volmera/shared_preferences.json");
  setenv("XDG_CONFIG_HOME", "relative", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(PreferencesStore::defaultFile(), "/home/someone/.config/volmera/shared_preferences.json");
}

// Only the three exact lowercase names are parsed. Wrong case, a trailing space, an empty text,
// null or a number all fall back to dark.
TEST_F(SettingsTest, ThemeTexts) {
  const struct {
    nlohmann::ordered_json stored;
    ThemeMode mode;
  } cases[] = {
      {"light", ThemeMode::light}, {"system", ThemeMode::system}, {"dark", ThemeMode::dark},
      {"Dark", ThemeMode::dark},   {"", ThemeMode::dark},         {"SYSTEM", ThemeMode::dark},
      {"Light ", ThemeMode::dark}, {nullptr, ThemeMode::dark},    {7, ThemeMode::dark},
  };
  for (const auto& c : cases) {
    // The file holds the prefixed key, while the getter's key carries no prefix.
    store({{"volmera.prefs.volmera_theme_mode", c.stored}});
    // The dumped JSON in the failure message names the case that failed.
    EXPECT_EQ(openSettings().getThemeMode(), c.mode) << c.stored.dump();
  }
}

TEST_F(SettingsTest, ValuesSurviveAReload) {
  {
    // The inner scope destroys the first service before the reload, so the reload has only the
    // file to go by.
    SettingsService settings = openSettings();
    await(settings.setThemeMode(ThemeMode::light));
    await(settings.setAutoCleanTempOnExit(true));
    await(settings.setConfirmDeletion(false));
    await(settings.setNotifyOnLowDisk(false));
    await(settings.setSkipReparsePoints(false));
  }
  const SettingsService reloaded = openSettings();
  EXPECT_EQ(reloaded.getThemeMode(), ThemeMode::light);
  EXPECT_TRUE(reloaded.getAutoCleanTempOnExit());
  EXPECT_FALSE(reloaded.getConfirmDeletion());
  EXPECT_FALSE(reloaded.getNotifyOnLowDisk());
  EXPECT_FALSE(reloaded.getSkipReparsePoints());

  // Every key sits behind the store's prefix; the write left no temporary file behind.
  const auto stored = nlohmann::ordered_json::parse(readFile(file));
  // The threshold key is missing because no setter touched it: values that were never set are not
  // written out.
  EXPECT_EQ(stored, (nlohmann::ordered_json{{"volmera.prefs.volmera_theme_mode", "light"},
                                            {"volmera.prefs.volmera_auto_clean_temp_exit", true},
                                            {"volmera.prefs.volmera_confirm_deletion", false},
                                            {"volmera.prefs.volmera_notify_low_disk", false},
                                            {"volmera.prefs.volmera_skip_reparse_points", false}}));
  EXPECT_EQ(filesInFolder(), std::vector<std::filesystem::path>{"shared_preferences.json"});
}

// The setter's future stays open while the store's writer is held back, and completes once
// the file holds the value.
TEST_F(SettingsTest, ASetterCompletesOnlyOnceTheFileIsWritten) {
  // The writer waits on this gate, so the test decides when the file may be written. The
  // shared_future lets the lambda's copy wait on it.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // The custom writer receives the target path and text and, once the gate opens, does the same
  // atomic write as an ordinary store.
  auto store = std::make_shared<PreferencesStore>(
      file, [gate](const std::filesystem::path& target, const std::string& text) {
        gate.wait();
        PreferencesStore::writeFileAtomically(target, text);
      });
  // The factory hands back this one store, so the test keeps a handle it can flush later.
  SettingsService settings([store] { return store; });
  await(settings.initialize());

  Future<void> written = settings.setConfirmDeletion(false);
  // runPending returns even though the writer is blocked on the gate, which shows the write is not
  // run by the scheduler's pending tasks on this thread.
  scheduler.runPending();
  EXPECT_FALSE(written.isReady());
  EXPECT_FALSE(std::filesystem::exists(file));

  release.set_value();
  // After the gate opens, flush and then runPending let both the write and the future's completion
  // through.
  store->flush();
  scheduler.runPending();
  EXPECT_TRUE(written.isReady());
  // The check reads through a new store with the unprefixed key, so the store adds the prefix by
  // itself.
  EXPECT_EQ(PreferencesStore(file).getBool("volmera_confirm_deletion"), false);
}

TEST_F(SettingsTest, StoredThresholdIsRead) {
  store({{"volmera.prefs.volmera_low_disk_threshold_gb", 40}});
  EXPECT_EQ(openSettings().getLowDiskThresholdGb(), 40);
}

TEST_F(SettingsTest, ThemeModeWrittenAsItsName) {
  const struct {
    ThemeMode mode;
    const char* text;
  } cases[] = {{ThemeMode::system, "system"}, {ThemeMode::light, "light"}, {ThemeMode::dark, "dark"}};
  SettingsService settings = openSettings();
  for (const auto& c : cases) {
    await(settings.setThemeMode(c.mode));
    // Each iteration reads the file afresh, so the name is already on disk once the setter's
    // future completes.
    EXPECT_EQ(PreferencesStore(file).getString("volmera_theme_mode"), c.text);
  }
}

// A hand-edited value of another type reads as the default instead of failing at start.
TEST_F(SettingsTest, WrongTypeGivesTheDefault) {
  // Every key holds a value of the wrong type. Even "15", which looks numeric, is not converted to
  // a number.
  store({{"volmera.prefs.volmera_theme_mode", true},
         {"volmera.prefs.volmera_auto_clean_temp_exit", "yes"},
         {"volmera.prefs.volmera_confirm_deletion", 0},
         {"volmera.prefs.volmera_notify_low_disk", nlohmann::ordered_json::array()},
         {"volmera.prefs.volmera_skip_reparse_points", 1.5},
         {"volmera.prefs.volmera_low_disk_threshold_gb", "15"}});
  testing::LogCapture logs;
  expectDefaults(openSettings());
  // At least one warning is logged, and every captured record is a warning.
  EXPECT_FALSE(logs.records.empty());
  for (const auto& r : logs.records) EXPECT_EQ(r.level, LogLevel::warning);
}

// A damaged file is moved aside with its content intact, the app starts on defaults, and saving
// a setting writes a new file without touching the damaged one.
TEST_F(SettingsTest, CorruptFileIsKeptAside) {
  // The three damaged forms are truncated JSON, valid JSON that is an array rather than an object,
  // and an empty file.
  const char* contents[] = {"{\"volmera.prefs.volmera_theme_mode\": \"li", "[1, 2]", ""};
  for (const char* content : contents) {
    // The folder is wiped each iteration, so the aside copy from an earlier case is not counted.
    std::filesystem::remove_all(file.parent_path());
    std::filesystem::create_directories(file.parent_path());
    writeFile(file, content);
    SettingsService settings = openSettings();
    expectDefaults(settings);
    await(settings.setThemeMode(ThemeMode::light));

    const auto names = filesInFolder();
    // Exactly two files remain: the new store and one aside copy, which keeps the damaged content
    // byte for byte.
    ASSERT_EQ(names.size(), 2u) << content;
    EXPECT_EQ(names[0], "shared_preferences.json");
    EXPECT_TRUE(names[1].string().starts_with("shared_preferences.json.corrupt-")) << names[1];
    EXPECT_EQ(readFile(file.parent_path() / names[1]), content);
    // A fresh service reads light from the new file, so the aside copy plays no part in later
    // loads.
    EXPECT_EQ(openSettings().getThemeMode(), ThemeMode::light);
  }
}

// A save killed before its rename leaves its temporary file (mode 0600) beside the store; the
// next start removes it, and nothing else: no other name, no copy of the user's of another mode
// whose name fits, no folder, no link nor what it points to.
TEST_F(SettingsTest, ASavesLeftoverTemporaryFileIsRemovedAtStart) {
  store({{"volmera.prefs.volmera_theme_mode", "light"}});
  const std::filesystem::path beside = file.parent_path();
  // The leftover's name is the store name, a dot and six letters or digits, and its mode is 0600.
  writeFile(beside / "shared_preferences.json.a1B2c3", "{\"volmera.prefs.volmera_theme_mode\": \"li");
  std::filesystem::permissions(beside / "shared_preferences.json.a1B2c3", std::filesystem::perms::owner_read |
                                                                             std::filesystem::perms::owner_write);
  // "backup" also fits six letters, but it has group and others read added, so its mode alone
  // spares it. The other names have five or seven characters, a hyphen, another base name, or the
  // corrupt- prefix.
  const char* foreign[] = {"shared_preferences.json.backup", "shared_preferences.json.a1B2c", "shared_preferences.json.a1B2c34",
                           "shared_preferences.json.a1-2c3", "other.json.a1B2c3", "shared_preferences.json.corrupt-20240101-120000"};
  for (const char* name : foreign) {
    writeFile(beside / name, name);
    std::filesystem::permissions(beside / name, std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
  }
  // The folder and the link also have six-character suffixes; they survive because neither is a
  // regular file.
  std::filesystem::create_directory(beside / "shared_preferences.json.Folder");
  const std::filesystem::path outside = folder / "outside.txt";
  writeFile(outside, "not the store's");
  // The link's target is given mode 0600 too, so the link is spared for being a link, not for the
  // target's mode.
  std::filesystem::permissions(outside, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_symlink(outside, beside / "shared_preferences.json.Link00");

  EXPECT_EQ(openSettings().getThemeMode(), ThemeMode::light);
  // symlink_status is used so that a dangling link left at that name would still count as present.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(beside / "shared_preferences.json.a1B2c3")));
  for (const char* name : foreign) EXPECT_EQ(readFile(beside / name), name);
  EXPECT_TRUE(std::filesystem::is_directory(beside / "shared_preferences.json.Folder"));
  EXPECT_TRUE(std::filesystem::is_symlink(beside / "shared_preferences.json.Link00"));
  EXPECT_EQ(readFile(outside), "not the store's");
}

// A setter called before initialize still completes, but it neither keeps the value nor creates
// the file.
TEST_F(SettingsTest, SettersBeforeInitializeChangeNothing) {
  SettingsService settings([this] { return openStore(file); });
  await(settings.setThemeMode(ThemeMode::light));
  await(settings.setConfirmDeletion(false));
  expectDefaults(settings);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A failed write is logged and the setter still completes; memory keeps the value.
TEST_F(SettingsTest, FailedWriteIsLoggedNotThrown) {
  const auto blocker = folder / "blocker";
  // A regular file stands where the store's folder would go, so creating that folder fails.
  writeFile(blocker, "a file where the folder belongs");
  SettingsService settings([&] { return openStore(blocker / "shared_preferences.json"); });
  testing::LogCapture logs;
  await(settings.initialize());
  await(settings.setConfirmDeletion(false));
  ASSERT_FALSE(logs.records.empty());
  // The message names the unprefixed key.
  EXPECT_EQ(logs.records.back().message, "Failed to save setting volmera_confirm_deletion");
  EXPECT_EQ(logs.records.back().level, LogLevel::warning);
  // The value stays in memory even though the save failed.
  EXPECT_FALSE(settings.getConfirmDeletion());
  EXPECT_EQ(readFile(blocker), "a file where the folder belongs");
}

}  // namespace
}  // namespace volmera
