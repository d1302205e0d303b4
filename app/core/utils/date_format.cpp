#include "app/core/utils/date_format.h"

#include <stdexcept>
#include <string>

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace volmera {
namespace {

// The Qt spelling of one run of a pattern letter, or empty when the run is not supported.
QString qtField(char letter, size_t count) {
  switch (letter) {
    case 'y':
      if (count == 1 || count == 4) return "yyyy";  // y is the whole year
      if (count == 2) return "yy";
      break;
    case 'M':
      if (count <= 4) return QString(static_cast<qsizetype>(count), 'M');
      break;
    case 'E':
      if (count <= 3) return "ddd";
      if (count == 4) return "dddd";
      break;
    case 'a':
      if (count == 1) return "AP";  // upper-case AM/PM; makes h and hh 12-hour in Qt
      break;
    case 'd':
    case 'H':
    case 'h':
    case 'm':
    case 's':
      if (count <= 2) return QString(static_cast<qsizetype>(count), QChar(letter));
      break;
  }
  return {};
}

// Date-pattern letters to Qt's. Quoted text ('...', with '' for a quote) is spelled alike in both.
QString toQtPattern(std::string_view pattern) {
  const QString text = QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size()));
  QString result;
  for (qsizetype i = 0; i < text.size();) {
    const QChar c = text[i];
    if (c == '\'') {
      const qsizetype close = text.indexOf('\'', i + 1);
      const qsizetype end = close < 0 ? text.size() : close + 1;
      result += text.mid(i, end - i);
      i = end;
    } else if (c.isLetter()) {
      qsizetype run = 1;
      while (i + run < text.size() && text[i + run] == c) ++run;
      const QString field = c.unicode() < 128 ? qtField(c.toLatin1(), static_cast<size_t>(run)) : QString();
      if (field.isEmpty()) {
        throw std::invalid_argument("Unsupported date pattern: " + std::string(pattern));
      }
      result += field;
      i += run;
    } else {
      result += c;
      ++i;
    }
  }
  return result;
}

// The fraction digits of a second as milliseconds: "5" is 500, "123456" is 123.
int fractionToMs(const QString& digits) {
  if (digits.isEmpty()) return 0;
  return digits.left(3).leftJustified(3, '0').toInt();
}

// "Z", "+HH:MM", "-HHMM" or "+HH" as seconds east of UTC.
int offsetSeconds(const QString& zone) {
  if (zone == "Z") return 0;
  const QString digits = QString(zone.mid(1)).remove(':');
  const int hours = digits.left(2).toInt();
  const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
  const int seconds = (hours * 60 + minutes) * 60;
  return zone.startsWith('-') ? -seconds : seconds;
}

// The zone of the process, read once: converting to local time otherwise asks the C library,
// which looks at /etc/localtime again on every call when TZ is unset, and lists show thousands
// of dates.
const QTimeZone& localZone() {
  static const QTimeZone zone = QTimeZone::systemTimeZone();
  return zone;
}

}  // namespace

QString formatDate(const QDateTime& time, std::string_view pattern) {
  static const QLocale english(QLocale::English, QLocale::UnitedStates);
  const QTimeZone& zone = localZone();
  return english.toString(zone.isValid() ? time.toTimeZone(zone) : time.toLocalTime(), toQtPattern(pattern));
}

QString toIsoLocal(const QDateTime& time) {
  return time.toLocalTime().toString("yyyy-MM-dd'T'HH:mm:ss.zzz");
}

std::optional<QDateTime> parseIsoLocal(QStringView text) {
  static const QRegularExpression form(
      R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?(Z|[+-]\d{2}(?::?\d{2})?)?)?$)");
  const QRegularExpressionMatch match = form.match(text);
  if (!match.hasMatch()) return std::nullopt;

  const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
  const QTime clock(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                    fractionToMs(match.captured(7)));
  // QDate and QTime refuse month 13, February 30, hour 24, minute 60 and the like.
  if (!date.isValid() || !clock.isValid()) return std::nullopt;

  const QString zone = match.captured(8);
  const QDateTime parsed = zone.isEmpty()
                               ? QDateTime(date, clock)
                               : QDateTime(date, clock, QTimeZone(offsetSeconds(zone))).toLocalTime();
  if (!parsed.isValid()) return std::nullopt;
  return parsed;
}

}  // namespace volmera
