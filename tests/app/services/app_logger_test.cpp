/*
 * Checks the log line format, the log file on disk, the choice of log folder and process-wide
 * initialization. Format cases compare AppLogger::format against fixed strings built from records
 * that share one timestamp. LogFile cases open a log in a fresh private folder, then check
 * permissions, roll-over to a ".old" backup at the size limit, and refusal of a symbolic link. The
 * folder and initialize cases set HOME, LOCALAPPDATA and XDG_STATE_HOME before each call, because
 * the result changes with them between calls.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/services/app_logger.h"
#include "services_test_support.h"

namespace volmera {
namespace {

using testing::makePrivateFolder;
using testing::readFile;
using testing::writeFile;

// Every record gets the same fixed time, so each expected line starts with the same bracketed
// timestamp, milliseconds included.
LogRecord record(LogLevel level, std::string name, std::string message) {
  LogRecord r;
  r.level = level;
  r.loggerName = std::move(name);
  r.message = std::move(message);
  r.time = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 120));
  return r;
}

TEST(AppLoggerFormatTest, Lines) {
  LogRecord failed = record(LogLevel::severe, "NativeBridgeService", "getDrives failed");
  failed.error = "ChannelError(DRIVE_ERROR, Failed to retrieve drive information., null)";
  failed.stackTrace = "#0 somewhere";
  LogRecord errorOnly = record(LogLevel::warning, "ActivityService", "Failed to persist activity records");
  errorOnly.error = "disk full";

  // The level is padded to seven characters and the name to twenty-five, each followed by one
  // space: "INFO" gets four spaces and "NativeBridgeService" (19 characters) gets seven. The error
  // and the stack each add a line indented by two spaces. format adds no final newline.
  const struct {
    LogRecord record;
    const char* text;
  } cases[] = {
      {record(LogLevel::info, "main", "Volmera starting up"),
       "[2024-03-05T14:07:09.120] INFO    main                      Volmera starting up"},
      {errorOnly,
       "[2024-03-05T14:07:09.120] WARNING ActivityService           Failed to persist activity records\n"
       "  Error: disk full"},
      {failed,
       "[2024-03-05T14:07:09.120] SEVERE  NativeBridgeService       getDrives failed\n"
       "  Error: ChannelError(DRIVE_ERROR, Failed to retrieve drive information., null)\n"
       "  Stack: #0 somewhere"},
      // A name longer than the column is written whole and pushes the message right.
      {record(LogLevel::info, "AVeryLongLoggerNameOfThirtyCh", "moved"),
       "[2024-03-05T14:07:09.120] INFO    AVeryLongLoggerNameOfThirtyCh moved"},
  };
  // Comparing one case at a time means a failing case shows its own expected text.
  for (const auto& c : cases) EXPECT_EQ(AppLogger::format(c.record), c.text);
}

// The folder is fresh for each test and Volmera/Logs does not exist yet, so opening the log must
// create it.
class LogFileTest : public ::testing::Test {
 protected:
  std::filesystem::path folder = makePrivateFolder() / "Volmera" / "Logs";
  std::filesystem::path log = folder / "volmera.log";
  std::filesystem::path backup = folder / "volmera.log.old";
};

TEST_F(LogFileTest, CreatesFolderAndAppendsLines) {
  // open creates the folder; write appends one formatted line plus a newline for each record.
  auto file = LogFile::open(folder);
  EXPECT_EQ(file->path(), log);
  file->write(record(LogLevel::info, "main", "one"));
  file->write(record(LogLevel::info, "main", "two"));
  EXPECT_EQ(readFile(log),
            "[2024-03-05T14:07:09.120] INFO    main                      one\n"
            "[2024-03-05T14:07:09.120] INFO    main                      two\n");
  // Masking with 0777 keeps only the permission bits, so the folder must be 0700 and the file
  // 0600.
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The boundary is strict. A log of exactly kRollOverSize bytes still takes the new line appended.
// One byte more moves the whole old log over the backup, replacing it, and the fresh log holds
// only the new line.
TEST_F(LogFileTest, RollsOverOnlyAboveFiveMebibytes) {
  const struct {
    std::uintmax_t size;
    bool rolled;
  } cases[] = {{LogFile::kRollOverSize, false}, {LogFile::kRollOverSize + 1, true}};
  for (const auto& c : cases) {
    // Each case starts from an empty folder so files from the previous case cannot affect it.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string old(c.size, 'x');
    writeFile(log, old);
    // An existing backup shows that roll-over replaces it rather than keeping two generations.
    writeFile(backup, "older backup");
    // The size is judged on the file as it was before this write. With exactly the limit, the line
    // is appended even though the file then grows past it.
    LogFile::open(folder)->write(record(LogLevel::info, "main", "new"));
    const std::string line = AppLogger::format(record(LogLevel::info, "main", "new")) + "\n";
    if (c.rolled) {
      EXPECT_EQ(readFile(backup), old) << c.size;
      EXPECT_EQ(readFile(log), line) << c.size;
    } else {
      EXPECT_EQ(readFile(backup), "older backup") << c.size;
      EXPECT_EQ(readFile(log), old + line) << c.size;
    }
  }
}

TEST_F(LogFileTest, RefusesALogThatIsASymbolicLink) {
  std::filesystem::create_directories(folder);
  const auto victim = folder.parent_path() / "victim.txt";
  writeFile(victim, "keep");
  std::filesystem::create_symlink(victim, log);
  // Opening must throw std::system_error, and the link's target must keep its text.
  EXPECT_THROW(LogFile::open(folder), std::system_error);
  EXPECT_EQ(readFile(victim), "keep");
}

// The folder is chosen from the environment; a relative value (which would put the log under
// whatever the working directory is) is never used.
TEST(AppLoggerFolderTest, FromEnvironment) {
  const auto base = makePrivateFolder();
  // LOCALAPPDATA is used only when it is absolute. Otherwise an absolute XDG_STATE_HOME is used,
  // and otherwise HOME/.local/state. For example, "relative" with "/state" falls through to
  // /state/Volmera/Logs, and an empty LOCALAPPDATA falls through to HOME.
  const struct {
    const char* localAppData;  // nullptr: unset
    const char* stateHome;
    std::filesystem::path expected;
  } cases[] = {
      {nullptr, nullptr, base / "home/.local/state/Volmera/Logs"},
      {nullptr, "/state", "/state/Volmera/Logs"},
      {nullptr, "relative/state", base / "home/.local/state/Volmera/Logs"},
      {"/local", "/state", "/local/Volmera/Logs"},
      {"relative", "/state", "/state/Volmera/Logs"},
      {"", nullptr, base / "home/.local/state/Volmera/Logs"},
  };
  // HOME is overridden so the last fallback lands under this test's own folder.
  setenv("HOME", (base / "home").c_str(), 1);
  for (const auto& c : cases) {
    if (c.localAppData) setenv("LOCALAPPDATA", c.localAppData, 1); else unsetenv("LOCALAPPDATA");
    if (c.stateHome) setenv("XDG_STATE_HOME", c.stateHome, 1); else unsetenv("XDG_STATE_HOME");
    // The failure message names both variables, with "(unset)" for a null value.
    EXPECT_EQ(AppLogger::logFolder(), c.expected) << (c.localAppData ? c.localAppData : "(unset)") << " "
                                                  << (c.stateHome ? c.stateHome : "(unset)");
  }
}

// Whole process: the first initialize writes every record (of every level) from then on; a
// second one opens no second sink, so each record appears once.
TEST(AppLoggerTest, InitializeOnceWritesEveryRecordOnce) {
  const auto state = makePrivateFolder();
  unsetenv("LOCALAPPDATA");
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  ManualScheduler scheduler;
  setScheduler(&scheduler);

  // Both calls are made before the scheduler runs, so the second starts while the first is still
  // pending. Both futures must then hold a value, not an error.
  auto first = AppLogger::initialize();
  auto second = AppLogger::initialize();
  scheduler.runPending();
  first.value();
  second.value();
  // After initialize the global level is all, so info records are written too.
  EXPECT_EQ(Logger::level(), LogLevel::all);

  Logger log{"ActivityService"};
  log.info("Recorded scan activity for Drive C");
  log.warning("Failed to persist activity records", std::string("disk full"));
  // The file is read without running the scheduler again, so this expects records to reach the
  // file during the log calls themselves.
  const std::string text = readFile(state / "Volmera/Logs/volmera.log");
  EXPECT_NE(text.find("] INFO    ActivityService           Recorded scan activity for Drive C\n"), std::string::npos);
  EXPECT_NE(text.find("] WARNING ActivityService           Failed to persist activity records\n  Error: disk full\n"),
            std::string::npos);
  // The first and last positions match only when the text appears exactly once; a second sink
  // would write it twice.
  EXPECT_EQ(text.find("Recorded scan"), text.rfind("Recorded scan"));
}

}  // namespace
}  // namespace volmera
