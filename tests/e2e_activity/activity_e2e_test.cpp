// The activity timeline in the real program, over a history written into the run's private
// home before it starts, as an earlier run of the program would have left it.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "app/core/utils/date_format.h"
#include "app/features/activity/activity_provider.h"
#include "tests/e2e_support/e2e_program.h"

namespace volmera::e2e {
namespace {

// Runs the program over four records (three cleanups and one scan) and checks the driver's report
// of each step.
TEST(ActivityEndToEndTest, FiltersSearchesAndOpensARecordOfTheFixtureHistory) {
  ProgramRun run("activity");
  // Every time is relative to the run, so each record lands under a today, yesterday or older
  // heading whatever day the test runs.
  const QDateTime now = QDateTime::currentDateTime();
  const QDate today = now.date();
  const QDateTime yesterday(today.addDays(-1), QTime(18, 5));
  const QDateTime older(today.addDays(-40), QTime(11, 0));
  // The history must be on disk before run.start(), so the program loads it as its own earlier
  // history.
  ASSERT_TRUE(writeActivityHistory(
      run.home(),
      {activityRecord("e2e_junk", "cleanup", "systemCleaner", "System & Junk Cleanup", now.addSecs(-60), 734003200, 1240,
                      8400, QJsonValue::Null,
                      {QJsonObject{{"categoryName", "Browser Cache"}, {"bytes", 524288000}, {"itemCount", 900}},
                       QJsonObject{{"categoryName", "Temporary Files"}, {"bytes", 209715200}, {"itemCount", 340}}}),
       activityRecord("e2e_scan", "scan", "driveScan", "Drive C: Scan Completed", now.addSecs(-120), 5368709120, 182342,
                      42100, "C"),
       activityRecord("e2e_dups", "cleanup", "duplicates", "Duplicate Files Removed", yesterday, 1288490188, 14,
                      QJsonValue::Null, QJsonValue::Null),
       activityRecord("e2e_large", "cleanup", "largeFiles", "Large Files Cleanup", older, 4294967296, 3,
                      QJsonValue::Null, "D")}));

  // The report holds what the driver recorded at each step, plus "ok" when every step passed.
  const QJsonObject report = run.start();
  ASSERT_TRUE(report["ok"].toBool()) << describeFailure(report);

  // The headings come from the same formatDayHeader as the program's, so the expected text follows
  // the test's day.
  const QString todayHeading = "# " + formatDayHeader(today, today);
  const QString yesterdayHeading = "# " + formatDayHeader(today.addDays(-1), today);
  const QString olderHeading = "# " + formatDayHeader(older.date(), today);
  // Newest first, with a heading above each day's records.
  const QStringList everything{todayHeading,     "System & Junk Cleanup",   "Drive C: Scan Completed",
                               yesterdayHeading, "Duplicate Files Removed", olderHeading,
                               "Large Files Cleanup"};
  EXPECT_EQ(texts(report["timeline"]), everything);
  // (734003200 + 1288490188 + 4294967296) bytes / 2^30 is about 5.88, which shows as 5.9 GB;
  // adding the scan's 5368709120 bytes would give about 10.9 GB, so the total counts only the
  // cleanups.
  EXPECT_EQ(texts(report["cards"]).value(0), "Total Lifetime Reclaimed|5.9 GB");
  // With no filter set, no found text shows.
  EXPECT_EQ(report["found"].toString(), "");
  EXPECT_EQ(texts(report["cleanups"]), (QStringList{todayHeading, "System & Junk Cleanup", yesterdayHeading,
                                                    "Duplicate Files Removed", olderHeading, "Large Files Cleanup"}));
  // Only the three cleanups stay; a day's heading stays while that day keeps a record.
  EXPECT_EQ(report["cleanupsFound"].toString(), "Found 3 matching activity events");
  // Of the cleanups, only one title holds "junk", so only today's heading remains.
  EXPECT_EQ(texts(report["searched"]), (QStringList{todayHeading, "System & Junk Cleanup"}));
  EXPECT_TRUE(report["searchFocused"].toBool());
  EXPECT_EQ(texts(report["detailsTitle"]), QStringList{"System & Junk Cleanup"});
  EXPECT_EQ(texts(report["detailsCaptions"]), (QStringList{"Space Freed", "Items Deleted", "Duration"}));
  // 734003200 bytes is 700 x 1048576, shown as 700 MB, and the 8400 in the record shows as 8.4s.
  EXPECT_EQ(texts(report["detailsValues"]), (QStringList{"700 MB", "1240", "8.4s"}));
  // After the reset, the timeline matches the first one and the search box is empty again.
  EXPECT_EQ(texts(report["afterReset"]), everything);
  EXPECT_EQ(report["searchAfterReset"].toString(), "");

  for (const char* shot : {"activity-timeline-dark.png", "activity-timeline-light.png", "activity-search-dark.png",
                           "activity-search-light.png", "activity-details-dark.png", "activity-details-light.png"}) {
    EXPECT_FALSE(run.screenshot(shot).isNull()) << shot;
  }
  // The dark and light timeline shots must differ, so a theme switch that changes nothing would
  // fail here.
  EXPECT_NE(run.screenshot("activity-timeline-dark.png"), run.screenshot("activity-timeline-light.png"));
}

}  // namespace
}  // namespace volmera::e2e
