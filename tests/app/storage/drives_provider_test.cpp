/*
 * Tests the drives list, the selected drive and the reading of drive reply maps. DrivesTest gives
 * each test fake services whose "getDrives" handler the test swaps, installs a manual scheduler
 * and restores the previous one on destruction, and records every log message. A DrivesNotifier
 * stays loading until the scheduler runs its request, so each test calls runPending to let answers
 * arrive. SelectedDriveNotifier picks its default from each list it is handed but keeps an
 * explicit choice, and withCurrentFigures refreshes the figures of a kept choice from a newer
 * list.
 */
#include "app/features/drives/drives_provider.h"

#include <gtest/gtest.h>

#include "app/core/errors/type_error.h"
#include "app/core/logging/logger.h"
#include "app/core/state/scheduler.h"
#include "scan_fakes.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

EncodableValue drive(const char* letter, int type, int64_t freeBytes = 100) {
  // The total is always 1000 and used is derived from free: the default free of 100 gives used
  // 900.
  return EncodableMap{{"driveLetter", letter}, {"volumeName", "Data"},  {"fileSystem", "ext4"},
                      {"totalBytes", int64_t{1000}}, {"usedBytes", 1000 - freeBytes}, {"freeBytes", freeBytes},
                      {"driveType", int64_t{type}},  {"isReady", true}};
}

// The driveType numbers the reply maps carry for each kind, used to build the unsorted lists
// below.
constexpr int kRemovable = 2, kFixed = 3, kNetwork = 4, kCdRom = 5;

std::vector<std::string> lettersOf(const DriveList& drives) {
  std::vector<std::string> letters;
  for (const DriveInfo& d : drives) letters.push_back(d.driveLetter.toStdString());
  return letters;
}

class DrivesTest : public ::testing::Test {
 protected:
  DrivesTest() : services_(std::filesystem::path(VOLMERA_TEST_SCRATCH) / "drives.json") {
    previous_ = setScheduler(&scheduler_);
    // logs_ is declared last so it is destroyed first, ending the recording before log_ goes away.
    logs_ = Logger::onRecord([this](const LogRecord& r) { log_.push_back(r.message); });
  }
  // The previous scheduler comes back even when a test fails, so other suites are not left on this
  // one.
  ~DrivesTest() override { setScheduler(previous_); }

  void answerDrives(EncodableList drives) {
    (*services_.handlers)["getDrives"] = [drives](const EncodableValue&) { return testing::successReply(drives); };
  }
  void failDrives() {
    (*services_.handlers)["getDrives"] = [](const EncodableValue&) { return testing::errorReply("DRIVES", "no"); };
  }

  ManualScheduler scheduler_;
  Scheduler* previous_ = nullptr;
  testing::ScanServices services_;
  std::vector<std::string> log_;
  Subscription logs_;
};

TEST_F(DrivesTest, ListsDrivesByKindThenLetter) {
  answerDrives({drive("D", kFixed), drive("C", kFixed), drive("E", kRemovable), drive("Z", kNetwork), drive("F", kCdRom)});
  DrivesNotifier drives(services_.bridge);
  EXPECT_TRUE(drives.state().isLoading());
  scheduler_.runPending();
  ASSERT_TRUE(drives.state().hasValue());
  // Sorted by kind first (fixed C and D, then removable E, network Z, CD-ROM F) and by letter
  // within a kind.
  EXPECT_EQ(lettersOf(drives.state().value()), (std::vector<std::string>{"C", "D", "E", "Z", "F"}));
  EXPECT_EQ(log_, (std::vector<std::string>{"Loaded 5 drives"}));
}

TEST_F(DrivesTest, FailedLoadIsAnErrorUntilARefreshSucceeds) {
  failDrives();
  DrivesNotifier drives(services_.bridge);
  scheduler_.runPending();
  ASSERT_TRUE(drives.state().hasError());
  EXPECT_NE(drives.state().errorMessage().find("Failed to retrieve drive information."), std::string::npos);
  EXPECT_NE(std::find(log_.begin(), log_.end(), "Failed to load drives"), log_.end());

  answerDrives({drive("C", kFixed)});
  drives.refresh();
  EXPECT_TRUE(drives.state().isLoading());
  scheduler_.runPending();
  ASSERT_TRUE(drives.state().hasValue());
  EXPECT_EQ(lettersOf(drives.state().value()), (std::vector<std::string>{"C"}));

  // A failed reload keeps the last list at hand for the screens that show it; while it runs,
  // the loading state still carries that list.
  failDrives();
  drives.refresh();
  // While the reload runs, the state is loading yet still holds the previous value.
  EXPECT_TRUE(drives.state().isLoading());
  ASSERT_TRUE(drives.state().hasValue());
  EXPECT_EQ(lettersOf(drives.state().value()), (std::vector<std::string>{"C"}));
  scheduler_.runPending();
  EXPECT_TRUE(drives.state().hasError());
  // lastLoaded keeps the last successful list after the error replaces the state.
  ASSERT_TRUE(drives.lastLoaded().has_value());
  EXPECT_EQ(lettersOf(*drives.lastLoaded()), (std::vector<std::string>{"C"}));
}

// Two reloads that overlap: the older one's answer arrives last and must not replace the list
// of the newer one.
TEST_F(DrivesTest, OverlappingReloadsKeepOnlyTheNewestAnswer) {
  answerDrives({drive("C", kFixed)});
  DrivesNotifier drives(services_.bridge);
  scheduler_.runPending();

  // While held is holding, requests queue their replies instead of answering, so the test chooses
  // the order of delivery.
  services_.held->holding = true;
  answerDrives({drive("C", kFixed), drive("D", kFixed)});
  drives.refresh();
  answerDrives({drive("C", kFixed), drive("E", kRemovable)});
  drives.refresh();
  ASSERT_EQ(services_.held->replies.size(), 2u);

  // The newer request's reply arrives first and becomes the list.
  services_.held->deliver(1);
  scheduler_.runPending();
  ASSERT_TRUE(drives.state().hasValue());
  EXPECT_FALSE(drives.state().isLoading());
  EXPECT_EQ(lettersOf(drives.state().value()), (std::vector<std::string>{"C", "E"}));

  services_.held->deliver(0);
  // The older reply now arrives last and must change neither the state nor lastLoaded.
  scheduler_.runPending();
  EXPECT_EQ(lettersOf(drives.state().value()), (std::vector<std::string>{"C", "E"}));
  EXPECT_EQ(lettersOf(*drives.lastLoaded()), (std::vector<std::string>{"C", "E"}));
}

struct DefaultCase {
  const char* name;
  DriveList drives;
  // nullopt means the case expects no drive to be selected.
  std::optional<std::string> selected;
};

// Prints the case name in gtest failure output instead of the raw bytes of the struct.
void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

DriveInfo driveInfo(const char* letter, DriveType type) {
  DriveInfo d;
  d.driveLetter = letter;
  d.driveType = type;
  return d;
}

class DefaultSelection : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultSelection, PicksTheFirstFixedDriveElseTheFirst) {
  SelectedDriveNotifier selected;
  selected.onDrives(AsyncValue<DriveList>::data(GetParam().drives));
  if (GetParam().selected) {
    ASSERT_TRUE(selected.state().has_value());
    EXPECT_EQ(selected.state()->driveLetter.toStdString(), *GetParam().selected);
  } else {
    EXPECT_FALSE(selected.state().has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drives, DefaultSelection,
    ::testing::Values(
        DefaultCase{"FixedBeatsRemovable",
                    {driveInfo("E", DriveType::removable), driveInfo("D", DriveType::fixed)}, "D"},
        DefaultCase{"NoFixedDrive", {driveInfo("E", DriveType::removable), driveInfo("F", DriveType::cdRom)}, "E"},
        DefaultCase{"EmptyList", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelectedDrive, AChoiceSurvivesReloadsAndKeepsItsFigures) {
  SelectedDriveNotifier selected;
  DriveInfo e = driveInfo("E", DriveType::removable);
  e.freeBytes = 10;
  selected.setState(e);
  selected.onDrives(AsyncValue<DriveList>::data({driveInfo("C", DriveType::fixed)}));
  // An explicit choice is kept even when the new list lacks that drive.
  EXPECT_EQ(selected.state()->driveLetter, "E") << "a drive gone from the list stays selected";

  DriveInfo newer = e;
  newer.freeBytes = 500;
  selected.onDrives(AsyncValue<DriveList>::data({newer}));
  // The kept selection holds its old figures even when a reloaded list reports new ones.
  EXPECT_EQ(selected.state()->freeBytes, 10);
  // withCurrentFigures takes the figures from the list entry with the same letter (500) and keeps
  // the stored ones (10) when no entry matches.
  EXPECT_EQ(withCurrentFigures(*selected.state(), {driveInfo("C", DriveType::fixed), newer}).freeBytes, 500);
  EXPECT_EQ(withCurrentFigures(*selected.state(), {driveInfo("C", DriveType::fixed)}).freeBytes, 10);
}

// The default is taken from lists that arrive after the selection exists, not from one that
// was already there.
TEST_F(DrivesTest, DefaultIgnoresTheListThatWasAlreadyLoaded) {
  // The providers reach the native side through the NativeBridgeService singleton, so the fake
  // channel is set there and cleared after the scope ends.
  NativeBridgeService::instance().setChannel(
      std::make_unique<testing::FakeMethodChannel>(services_.calls, services_.handlers));
  answerDrives({drive("D", kFixed)});
  {
    ProviderScope scope;
    scope.read(drivesProvider);
    // The drives list is loaded before the selection exists, and that list must not pick a
    // default.
    scheduler_.runPending();
    auto selected = scope.read(selectedDriveProvider);
    EXPECT_FALSE(selected->state().has_value());
    // The refreshed list arrives after the selection exists, so it picks D.
    scope.read(drivesProvider)->refresh();
    scheduler_.runPending();
    ASSERT_TRUE(selected->state().has_value());
    EXPECT_EQ(selected->state()->driveLetter, "D");
  }
  NativeBridgeService::instance().setChannel(nullptr);
}

TEST(DriveInfoModel, ReadsAReplyMap) {
  const DriveInfo plain = DriveInfo::fromMap(EncodableMap{{"driveLetter", "C"}, {"fileSystem", "NTFS"},
                                                          {"driveType", int64_t{9}}, {"totalBytes", 5.9}});
  // isReady is missing from the map and reads as true.
  EXPECT_TRUE(plain.isReady);
  EXPECT_EQ(plain.driveType, DriveType::unknown);
  EXPECT_EQ(plain.typeLabel(), "Unknown Drive");
  // A fractional size is truncated: 5.9 reads as 5.
  EXPECT_EQ(plain.totalBytes, 5);
  // The label shows "Local Disk" though typeLabel says unknown, and it includes the file system.
  EXPECT_EQ(plain.displayLabel(), QString::fromUtf8("C: \u2014 Local Disk (NTFS)"));
  EXPECT_TRUE(plain.isSystemDrive());
  // A map with no letter gives "?".
  EXPECT_EQ(DriveInfo::fromMap(EncodableMap{}).driveLetter, "?");
  // A size given as text is a type error, not a zero.
  EXPECT_THROW(DriveInfo::fromMap(EncodableMap{{"totalBytes", "many"}}), TypeError);
}

}  // namespace
}  // namespace volmera
