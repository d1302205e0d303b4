// Named loggers and the one process-wide stream of their records. Code that logs keeps a
// `Logger log{"ActivityService"}` member (or calls Logger::get("main")); the file logger
// subscribes with Logger::onRecord and writes what it receives. Before anything subscribes,
// records go nowhere.
//
// Records are delivered synchronously, in the order they are made, so nothing logged just
// before a failure or at shutdown is lost or reordered. Single-threaded: log on the UI thread.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QDateTime>

#include "app/core/state/subscription.h"

namespace volmera {

enum class LogLevel : int { all = 0, info = 800, warning = 900, severe = 1000, off = 2000 };

// "INFO", "WARNING", "SEVERE" ("ALL", "OFF" for the two thresholds).
const char* logLevelName(LogLevel level);

struct LogRecord {
  LogLevel level = LogLevel::info;
  std::string loggerName;
  std::string message;
  QDateTime time;  // local, taken when the record was made
  std::optional<std::string> error;       // the error's text form
  std::optional<std::string> stackTrace;  // only when the caller had one
};

// The error part of a record, from whatever the caller caught.
class LogError {
 public:
  LogError() = default;
  LogError(const std::exception_ptr& error);  // none when null
  LogError(const std::exception& error);
  LogError(std::string_view text);
  LogError(const char* text) : LogError(std::string_view(text)) {}
  LogError(const std::string& text) : LogError(std::string_view(text)) {}
  const std::optional<std::string>& text() const { return text_; }

 private:
  std::optional<std::string> text_;
};

class Logger {
 public:
  explicit Logger(std::string name) : name_(std::move(name)) {}
  static Logger get(std::string name) { return Logger(std::move(name)); }

  const std::string& name() const { return name_; }

  void info(std::string_view message) const;
  // An empty `stackTrace` means none.
  void warning(std::string_view message, const LogError& error = {}, std::string_view stackTrace = {}) const;
  void severe(std::string_view message, const LogError& error = {}, std::string_view stackTrace = {}) const;

  // Records below this level are not made. Info by default.
  static void setLevel(LogLevel level);
  static LogLevel level();
  // `listener` receives every record made from now on.
  static Subscription onRecord(std::function<void(const LogRecord&)> listener);

 private:
  void log(LogLevel level, std::string_view message, const LogError& error, std::string_view stackTrace) const;
  std::string name_;
};

}  // namespace volmera
