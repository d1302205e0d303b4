// Writes every log record of the app's named loggers to "volmera.log" in the user's local
// application-data folder ("<local app data>/Volmera/Logs"). Set up once at start; code that
// logs uses its named Logger and never touches the file.
//
// A log over 5,242,880 bytes at start is kept as "volmera.log.old" (replacing an older one) and
// a fresh log is begun; during a run the file only grows. Each record is written with one
// write(2), so nothing is lost in a buffer when the process ends abruptly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/logging/logger.h"
#include "app/core/state/future.h"

namespace volmera {

// One open log file.
class LogFile {
 public:
  static constexpr std::uintmax_t kRollOverSize = 5'242'880;

  // Creates `folder` (and its parents), rolls an oversized "volmera.log" over to ".old" and
  // opens it for appending. Throws std::system_error or std::filesystem::filesystem_error.
  static std::unique_ptr<LogFile> open(const std::filesystem::path& folder);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Appends the record's text and a line end. A failed write is dropped: there is nowhere
  // left to report it.
  void write(const LogRecord& record);
  const std::filesystem::path& path() const { return path_; }

 private:
  LogFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_;
};

class AppLogger {
 public:
  // The first call lets records of every level through, opens the log file and writes every
  // record from then on; later calls do nothing. Fails when the folder or the file cannot be
  // prepared.
  static Future<void> initialize();

  // "[<local ISO time>] <LEVEL, 7 wide> <logger name, 25 wide> <message>", then
  // "\n  Error: <error>" and "\n  Stack: <stack trace>" when the record has them.
  static std::string format(const LogRecord& record);

  // "<local app data>/Volmera/Logs".
  static std::filesystem::path logFolder();
};

}  // namespace volmera
