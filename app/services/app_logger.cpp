#include "app/services/app_logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "app/core/utils/date_format.h"
#include "app/services/app_folders.h"

namespace volmera {

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void padRight(std::string& text, std::string_view value, size_t width) {
  text += value;
  if (value.size() < width) text.append(width - value.size(), ' ');
}

// Moves an oversized log to "<log>.old", dropping an older backup first.
void rollOver(const std::filesystem::path& log) {
  struct stat info {};
  if (::lstat(log.c_str(), &info) != 0) {
    if (errno == ENOENT) return;
    throwErrno("Cannot query " + log.string());
  }
  if (static_cast<std::uintmax_t>(info.st_size) <= LogFile::kRollOverSize) return;
  const std::string backup = log.string() + ".old";
  if (::unlink(backup.c_str()) != 0 && errno != ENOENT) throwErrno("Cannot delete " + backup);
  if (::rename(log.c_str(), backup.c_str()) != 0) throwErrno("Cannot rename " + log.string());
}

}  // namespace

std::unique_ptr<LogFile> LogFile::open(const std::filesystem::path& folder) {
  createPrivateFolders(folder);
  std::filesystem::path path = folder / "volmera.log";
  rollOver(path);
  // Never through a symbolic link: the log must not append to some other file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throwErrno("Cannot open " + path.string());
  return std::unique_ptr<LogFile>(new LogFile(std::move(path), fd));
}

LogFile::~LogFile() { ::close(fd_); }

void LogFile::write(const LogRecord& record) {
  const std::string line = AppLogger::format(record) + "\n";
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

std::string AppLogger::format(const LogRecord& record) {
  // Appended piece by piece: "[" + a temporary string inserts at the front, which g++ 12's
  // optimiser misreads as an overlapping copy.
  std::string text = "[";
  text += toIsoLocal(record.time).toStdString();
  text += "] ";
  padRight(text, logLevelName(record.level), 7);
  text += ' ';
  padRight(text, record.loggerName, 25);
  text += ' ';
  text += record.message;
  if (record.error) text += "\n  Error: " + *record.error;
  if (record.stackTrace) text += "\n  Stack: " + *record.stackTrace;
  return text;
}

std::filesystem::path AppLogger::logFolder() { return localAppDataFolder() / "Volmera" / "Logs"; }

Future<void> AppLogger::initialize() {
  static bool initialised = false;
  // The file and the subscription live for the rest of the process.
  static std::unique_ptr<LogFile> sink;
  static Subscription subscription;
  if (initialised) return Future<void>::ready();
  initialised = true;
  Logger::setLevel(LogLevel::all);
  try {
    sink = LogFile::open(logFolder());
  } catch (...) {
    return Future<void>::failed(std::current_exception());
  }
  subscription = Logger::onRecord([](const LogRecord& record) { sink->write(record); });
  return Future<void>::ready();
}

}  // namespace volmera
