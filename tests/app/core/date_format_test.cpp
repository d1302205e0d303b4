/*
 * Tests date output and ISO parsing in the Europe/Berlin zone set by the test main. formatDate
 * turns pattern letters into English text even though the default locale is German, and it throws
 * invalid_argument on letters it does not support. toIsoLocal writes local time with milliseconds
 * and no zone. parseIsoLocal accepts a fixed set of forms, shifts any Z or offset into local time,
 * and returns an empty optional for anything else.
 */
#include "app/core/utils/date_format.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace volmera {
namespace {

// The test main runs in Europe/Berlin: CET (UTC+1) in winter, CEST (UTC+2) in summer.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
  // Without a time spec the QDateTime is local time, so it picks up the Berlin zone and daylight
  // saving.
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

TEST(FormatDate, EveryPatternTheAppUsesInEnglish) {
  struct Case {
    QDateTime time;
    const char* pattern;
    const char* expected;
  };
  // Every expected text is in English although QLocale's default is German, so month and weekday
  // names must not come from the default locale.
  const Case cases[] = {
      {local(2024, 3, 5, 14, 7, 9), "yyyy-MM-dd HH:mm", "2024-03-05 14:07"},
      {local(2024, 3, 5, 14, 7, 9), "MMMM", "March"},
      {local(2024, 3, 5, 14, 7, 9), "MMMM d, y", "March 5, 2024"},
      {local(2024, 3, 5, 14, 7, 9), "EEEE, MMMM d, y", "Tuesday, March 5, 2024"},
      {local(2024, 3, 5, 14, 7, 9), "hh:mm a", "02:07 PM"},
      {local(2024, 3, 5, 14, 7, 9), "EEEE, MMMM d, y • hh:mm:ss a", "Tuesday, March 5, 2024 • 02:07:09 PM"},
      {local(2024, 12, 25, 0, 30), "hh:mm a", "12:30 AM"},  // midnight hour is 12 AM
      {local(2024, 12, 25, 12, 5), "hh:mm a", "12:05 PM"},
      {local(2024, 1, 9, 9, 3), "yyyy-MM-dd HH:mm", "2024-01-09 09:03"},
      {local(2023, 11, 30, 23, 59), "EEEE, MMMM d, y", "Thursday, November 30, 2023"},
      // A time given in UTC is shown in local time: 22:30 UTC is 00:30 CEST the next day.
      {QDateTime(QDate(2024, 7, 1), QTime(22, 30), Qt::UTC), "EEEE, MMMM d, y • hh:mm:ss a",
       "Tuesday, July 2, 2024 • 12:30:00 AM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(formatDate(c.time, c.pattern).toStdString(), c.expected);
  }
}

TEST(FormatDate, RefusesLettersItDoesNotKnow) {
  // G, zzzz and Q are unsupported letters, and a run of five M is refused even though four is
  // accepted.
  for (const char* pattern : {"yyyy G", "HH:mm zzzz", "QQQ", "MMMMM"}) {
    SCOPED_TRACE(pattern);
    EXPECT_THROW(formatDate(local(2024, 3, 5, 14, 7), pattern), std::invalid_argument);
  }
  // Text in single quotes is copied without the quotes and is not read as pattern letters.
  EXPECT_EQ(formatDate(local(2024, 3, 5, 14, 7), "'at' HH:mm").toStdString(), "at 14:07");
}

TEST(IsoLocal, WritesLocalTimeWithMillisecondsAndNoZone) {
  EXPECT_EQ(toIsoLocal(local(2024, 3, 5, 14, 7, 9, 120)), "2024-03-05T14:07:09.120");
  // 00:00 UTC on 1 January is 01:00 CET, and only that local time is written, with no offset.
  EXPECT_EQ(toIsoLocal(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)), "2024-01-01T01:00:00.000");
}

TEST(IsoLocal, ParsesTheFormsItPromises) {
  struct Case {
    const char* text;
    QDateTime expected;
  };
  // The fraction is cut to milliseconds, not rounded (.120456 gives 120), and a short fraction is
  // scaled (.5 gives 500). Offsets are removed before converting to local time: 12:00+05:30 is
  // 06:30 UTC, which is 07:30 CET; 12:00-0100 is 13:00 UTC, which is 14:00 CET.
  const Case cases[] = {
      {"2024-03-05T14:07:09.120", local(2024, 3, 5, 14, 7, 9, 120)},
      {"2024-03-05T14:07:09.120456", local(2024, 3, 5, 14, 7, 9, 120)},  // microseconds dropped
      {"2024-03-05T14:07:09.5", local(2024, 3, 5, 14, 7, 9, 500)},
      {"2024-03-05 14:07:09", local(2024, 3, 5, 14, 7, 9)},
      {"2024-03-05T14:07", local(2024, 3, 5, 14, 7)},
      {"2024-03-05", local(2024, 3, 5, 0, 0)},
      {"2024-07-01T12:00:00Z", local(2024, 7, 1, 14, 0)},     // CEST is UTC+2
      {"2024-01-01T12:00:00Z", local(2024, 1, 1, 13, 0)},     // CET is UTC+1
      {"2024-01-01T12:00:00+05:30", local(2024, 1, 1, 7, 30)},
      {"2024-01-01T12:00:00-0100", local(2024, 1, 1, 14, 0)},
      {"2024-01-01T12:00:00+01", local(2024, 1, 1, 12, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parseIsoLocal(QString(c.text));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, c.expected);
    // Even input that carried Z or an offset comes back as local time.
    EXPECT_EQ(parsed->timeSpec(), Qt::LocalTime);
  }
}

TEST(IsoLocal, RefusesEverythingElse) {
  // Refused, in order: an empty string, text, dates that do not exist, hour 24, minute 60, an hour
  // with no minutes, unpadded month and day, a dot with no digits, trailing text, and a zone on a
  // date with no time.
  for (const char* text : {"", "garbage", "2024-02-30", "2024-13-01", "2024-03-05T24:00", "2024-03-05T14:60",
                           "2024-03-05T14", "2024-3-5", "2024-03-05T14:07:09.", "2024-03-05T14:07:09 extra",
                           "2024-03-05Z"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseIsoLocal(QString(text)).has_value());
  }
}

TEST(IsoLocal, WhatIsWrittenReadsBack) {
  // 27 October 2024 is the night the clocks go back in Berlin; 01:59:59.999 falls just before the
  // repeated hour, so it must still round-trip.
  const QDateTime times[] = {local(2024, 3, 5, 14, 7, 9, 120), local(2024, 10, 27, 1, 59, 59, 999),
                             local(1999, 12, 31, 23, 59)};
  for (const QDateTime& time : times) {
    SCOPED_TRACE(time.toString().toStdString());
    EXPECT_EQ(parseIsoLocal(toIsoLocal(time)), time);
  }
}

}  // namespace
}  // namespace volmera
