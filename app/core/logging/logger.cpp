/*
 * Keeps the process-wide threshold and listener list behind Logger's static functions. Each info,
 * warning or severe call funnels into log. log filters by level, builds one LogRecord stamped with
 * the clock's current time, and hands it to each active listener in turn.
 */
#include "app/core/logging/logger.h"

#include "app/core/errors/app_exception.h"
#include "app/core/state/clock.h"
#include "app/core/state/listener_list.h"

namespace volmera {
namespace {

// Shared by every logger; setLevel changes it for all of them at once.
LogLevel threshold = LogLevel::info;

detail::ListenerList<const LogRecord&>& listeners() {
  // A function-local static, created on first use.
  static detail::ListenerList<const LogRecord&> list;
  return list;
}

}  // namespace

const char* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::all: return "ALL";
    case LogLevel::info: return "INFO";
    case LogLevel::warning: return "WARNING";
    case LogLevel::severe: return "SEVERE";
    case LogLevel::off: return "OFF";
  }
  // Reached only for a value outside the named enumerators.
  return "INFO";
}

LogError::LogError(const std::exception_ptr& error) {
  // A null pointer leaves text_ empty, so the record carries no error.
  if (error) text_ = describeError(error);
}

LogError::LogError(const std::exception& error) : text_(error.what()) {}

LogError::LogError(std::string_view text) : text_(std::string(text)) {}

void Logger::info(std::string_view message) const { log(LogLevel::info, message, {}, {}); }

void Logger::warning(std::string_view message, const LogError& error, std::string_view stackTrace) const {
  log(LogLevel::warning, message, error, stackTrace);
}

void Logger::severe(std::string_view message, const LogError& error, std::string_view stackTrace) const {
  log(LogLevel::severe, message, error, stackTrace);
}

void Logger::setLevel(LogLevel level) { threshold = level; }

LogLevel Logger::level() { return threshold; }

Subscription Logger::onRecord(std::function<void(const LogRecord&)> listener) {
  return listeners().add(std::move(listener));
}

void Logger::log(LogLevel level, std::string_view message, const LogError& error,
                 std::string_view stackTrace) const {
  // Compares the numeric levels, e.g. at threshold warning (900) an info record (800) is dropped
  // while warning and severe pass.
  if (static_cast<int>(level) < static_cast<int>(threshold) || threshold == LogLevel::off) return;
  auto& list = listeners();
  // With no listeners the record is never built, so the clock is not read.
  if (list.empty()) return;
  LogRecord record{level, name_, std::string(message), clock().now(), error.text(),
                   stackTrace.empty() ? std::nullopt : std::optional<std::string>(stackTrace)};
  for (const auto& entry : list.snapshot()) {
    // Every listener receives the same record; entries whose active flag is off are skipped.
    if (entry->active) entry->listener(record);
  }
}

}  // namespace volmera
