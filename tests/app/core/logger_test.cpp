/*
 * Tests the Logger, which sends each record to every listener registered with onRecord. The
 * fixture installs a ManualClock frozen at one instant, saves the global level, and collects every
 * record into records. Its destructor restores the level and the clock, so the global changes do
 * not leak into other tests. Records carry the logger's name, the level, the clock time, optional
 * error text and an optional stack trace; the global level filters which records are sent.
 */
#include "app/core/logging/logger.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "app/core/errors/app_exception.h"
#include "app/core/state/clock.h"

namespace volmera {
namespace {

class LoggerTest : public ::testing::Test {
 protected:
  LoggerTest() : clock_(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 120))) {
    // The clock is swapped before any record is made, so each record's time is the fixed instant
    // checked later.
    previousClock_ = setClock(&clock_);
    previousLevel_ = Logger::level();
    listening_ = Logger::onRecord([this](const LogRecord& record) { records.push_back(record); });
  }
  ~LoggerTest() override {
    Logger::setLevel(previousLevel_);
    setClock(previousClock_);
  }

  std::vector<LogRecord> records;

 private:
  ManualClock clock_;
  Clock* previousClock_ = nullptr;
  LogLevel previousLevel_;
  Subscription listening_;
};

TEST_F(LoggerTest, RecordsCarryNameLevelTimeErrorAndStack) {
  Logger log{"NativeBridgeService"};
  log.info("getDrives done");
  log.warning("scanCleanableCategories timed out after 15s");
  try {
    throw FileOperationException("Failed to recycle");
  } catch (...) {
    // An exception_ptr is rendered as text; this FileOperationException appears with the
    // "AppException:" prefix and a null cause.
    log.severe("recyclePaths failed", std::current_exception(), "#0 main");
  }
  // A std::exception contributes its what() text, and a plain string is stored as it is.
  Logger::get("main").warning("plain", std::runtime_error("caught"));
  Logger::get("main").warning("text", "given as text");

  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].loggerName, "NativeBridgeService");
  EXPECT_EQ(records[0].level, LogLevel::info);
  EXPECT_EQ(records[0].message, "getDrives done");
  EXPECT_EQ(records[0].time, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 120)));
  EXPECT_EQ(records[0].error, std::nullopt);
  EXPECT_EQ(records[0].stackTrace, std::nullopt);
  EXPECT_EQ(records[1].level, LogLevel::warning);
  EXPECT_EQ(records[1].error, std::nullopt);
  EXPECT_EQ(records[2].level, LogLevel::severe);
  EXPECT_EQ(records[2].error, "AppException: Failed to recycle (caused by: null)");
  EXPECT_EQ(records[2].stackTrace, "#0 main");
  EXPECT_EQ(records[3].error, "caught");
  EXPECT_EQ(records[4].error, "given as text");
  EXPECT_STREQ(logLevelName(records[2].level), "SEVERE");
}

TEST_F(LoggerTest, TheLevelFiltersAndAllLetsEverythingThrough) {
  Logger log{"ActivityService"};
  // At warning level, info is dropped. off drops even severe, and all lets every level through.
  Logger::setLevel(LogLevel::warning);
  log.info("hidden");
  log.warning("shown");
  Logger::setLevel(LogLevel::off);
  log.severe("hidden too");
  Logger::setLevel(LogLevel::all);
  log.info("shown again");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "shown");
  EXPECT_EQ(records[1].message, "shown again");
}

TEST_F(LoggerTest, EveryListenerGetsEachRecordInOrderUntilItStops) {
  std::vector<std::string> second;
  Subscription other = Logger::onRecord([&](const LogRecord& r) { second.push_back(r.message); });
  Logger log{"AutoCleanService"};
  log.info("one");
  // After cancel only the second listener stops: the fixture's listener still receives "two".
  other.cancel();
  log.info("two");
  EXPECT_EQ(second, (std::vector<std::string>{"one"}));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].message, "two");
}

}  // namespace
}  // namespace volmera
