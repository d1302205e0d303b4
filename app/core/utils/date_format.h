// Dates as the app shows and stores them. Display texts use the fixed en-US locale whatever the
// system's locale is, and always local time.
#pragma once

#include <optional>
#include <string_view>

#include <QDateTime>
#include <QString>

namespace volmera {

// `time` (turned into local time) in one of these patterns, written in the usual date-pattern
// letters (y year, M month, d day, E weekday, H/h hour, m minute, s second, a AM/PM):
//   "yyyy-MM-dd HH:mm"                2024-03-05 14:07
//   "MMMM"                            March
//   "MMMM d, y"                       March 5, 2024
//   "EEEE, MMMM d, y"                 Tuesday, March 5, 2024
//   "hh:mm a"                         02:07 PM
//   "EEEE, MMMM d, y • hh:mm:ss a"    Tuesday, March 5, 2024 • 02:07:09 PM
// Other patterns built from the same letters work too; a letter outside them throws
// std::invalid_argument.
QString formatDate(const QDateTime& time, std::string_view pattern);

// Local time as ISO-8601 text without a zone: "2024-03-05T14:07:09.120".
QString toIsoLocal(const QDateTime& time);
// ISO-8601 text as local time: a date ("2024-03-05"), or a date, "T" or a blank, and a time
// "HH:mm", "HH:mm:ss" or "HH:mm:ss" with 1 to 9 fraction digits (kept to the millisecond),
// optionally followed by "Z" or an offset "+HH:MM" / "-HHMM" / "+HH" (converted to local time);
// without a zone the text is local time. None for anything else, an impossible date or time
// included.
std::optional<QDateTime> parseIsoLocal(QStringView text);

}  // namespace volmera
