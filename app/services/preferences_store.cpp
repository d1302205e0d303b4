/*
 * Keeps preferences as one JSON object in memory, loaded from a file when the store is built and
 * rewritten whole on each change. The constructor first removes temporary files left by
 * interrupted saves and then loads. A file that cannot be opened, read or parsed as an object is
 * renamed aside; if that rename fails, every later save throws. Getters look keys up under
 * kKeyPrefix and turn mistyped values into none. Setters edit the object and hand it to the
 * background writer, which by default calls writeFileAtomically: temporary file, fsync, close,
 * rename, then a flush of the folder.
 */
#include "app/services/preferences_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string_view>
#include <system_error>

#include "app/core/logging/logger.h"
#include "app/services/app_folders.h"

namespace volmera {

namespace {

// A function-local static, so the logger is built on first use rather than during static
// initialisation.
Logger& storeLog() {
  static Logger logger{"PreferencesStore"};
  return logger;
}

// Reads errno when it throws, so it must be called straight after the failing system call, before
// anything else can change errno.
[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Owns one descriptor and closes it on destruction; a negative value means none is held, so after
// close() the destructor does nothing.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failing close (a late write error) is seen.
  bool close() {
    // The field is reset before closing, so the destructor never closes the same number a second
    // time, even when close fails.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool pathExists(const std::filesystem::path& path) {
  // lstat does not follow a final symbolic link, so a dangling link still counts as taken and
  // setAside never picks its name.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Local time to the second as year, month, day, a dash, then hour, minute, second; two calls in
// the same second give the same text, which setAside resolves with a counter.
std::string localTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// write may store fewer bytes than asked, so the loop resumes at the offset reached; an
// interrupting signal retries, and any other error throws with `what`.
void writeAll(int fd, const std::string& text, const std::string& what) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwErrno(what);
    }
    written += static_cast<size_t>(n);
  }
}

// writeFileAtomically's temporary file: "<file>." and mkostemp's six letters and digits.
bool isTemporaryOf(std::string_view name, std::string_view store) {
  // For a store named "prefs.json" (10 characters), only 17-character names such as
  // "prefs.json.a1B2c3" pass the size check before the prefix and the dot are compared.
  if (name.size() != store.size() + 7 || !name.starts_with(store) || name[store.size()] != '.') return false;
  // The size check guarantees six characters after the dot, so end() - 6 stays inside the name.
  return std::all_of(name.end() - 6, name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// A write killed between making its temporary file and renaming it leaves that file behind,
// and no later write reuses it. Removes those of `file`: only names of its own pattern, only
// regular files of this user with mkostemp's mode (a copy the user made of the store, such as
// "<file>.backup", has the umask's), never through a link.
void removeLeftoverTemporaries(const std::filesystem::path& file) {
  // The folder is opened once without following a final link, and every later lookup and removal
  // goes relative to this descriptor, so all of them act on the same folder.
  const int folderFd = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Best effort: a folder that is missing or cannot be opened just means there is nothing to
  // remove.
  if (folderFd < 0) return;
  // On success the DIR takes over the descriptor and closedir closes it; only when fdopendir fails
  // does the code close it itself.
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(folderFd), ::closedir);
  if (!folder) {
    ::close(folderFd);
    return;
  }
  const std::string store = file.filename().string();
  while (const dirent* entry = ::readdir(folder.get())) {
    if (!isTemporaryOf(entry->d_name, store)) continue;
    struct stat info {};
    // folderFd stays usable while the DIR owns it, so fstatat and unlinkat can use it alongside
    // readdir.
    if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Masking with 07777 drops the file-type bits, so only the permission, setuid, setgid and
    // sticky bits are compared with 0600.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0600) continue;
    // unlinkat never follows a link: had the name become one meanwhile, the link would go.
    if (::unlinkat(folderFd, entry->d_name, 0) == 0) {
      // Only successful removals are logged; a failed unlinkat is passed over silently.
      storeLog().info("Removed " + (file.parent_path() / entry->d_name).string() + ", left by an interrupted save");
    }
  }
}

}  // namespace

PreferencesStore::PreferencesStore(std::filesystem::path file, WriteFile write) : file_(std::move(file)) {
  // Runs before load and before the writer exists, so no save of this store is under way while
  // leftovers are removed.
  removeLeftoverTemporaries(file_);
  // Runs before writer_ is made; if it set writable_ to false, later saves throw instead of
  // reaching the writer.
  load();
  // The lambda holds its own path and write function, so the writer's thread never reads the
  // store's members.
  writer_ = std::make_unique<BackgroundFileWriter>(
      [file = file_, write = std::move(write)](const std::string& text) { write(file, text); });
}

PreferencesStore::~PreferencesStore() = default;

std::filesystem::path PreferencesStore::defaultFile() {
  return configHomeFolder() / "volmera" / "shared_preferences.json";
}

std::shared_ptr<PreferencesStore> PreferencesStore::shared() {
  // Built once, on the first call, with the language's thread-safe static initialisation; every
  // caller shares this instance.
  static const std::shared_ptr<PreferencesStore> store =
      std::make_shared<PreferencesStore>(defaultFile());
  return store;
}

void PreferencesStore::load() {
  FileDescriptor fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // errno is read right after open; a missing file is no error, and the store stays empty.
    if (errno == ENOENT) return;
    setAside(std::string("it cannot be opened: ") + std::strerror(errno));
    return;
  }
  std::string text;
  // Reads in 64 KiB pieces, appending until read returns 0 at end of file.
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // The reason is built before close, which could change errno, and the file is closed before
      // setAside renames it.
      const std::string reason = std::string("it cannot be read: ") + std::strerror(errno);
      fd.close();
      setAside(reason);
      return;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  fd.close();
  try {
    // ordered_json keeps keys in file order, the order keysStartingWith reports.
    auto parsed = nlohmann::ordered_json::parse(text);
    if (!parsed.is_object()) {
      setAside("it holds no JSON object");
      return;
    }
    // values_ keeps its empty object unless parsing yields an object, so every failure path starts
    // empty.
    values_ = std::move(parsed);
  } catch (const nlohmann::json::exception& e) {
    setAside(std::string("it is not valid JSON: ") + e.what());
  }
}

void PreferencesStore::setAside(const std::string& reason) {
  const std::string base = file_.string() + ".corrupt-" + localTimeStamp();
  std::filesystem::path target = base;
  // When the stamped name is taken, "-1", "-2" and so on are appended; with the bare name and "-1"
  // both present, the file goes to "<base>-2".
  for (int attempt = 1; pathExists(target); ++attempt) {
    target = base + "-" + std::to_string(attempt);
  }
  // Moving the bad file out of the way lets the next save create a new file instead of overwriting
  // content that may be recoverable.
  if (::rename(file_.c_str(), target.c_str()) == 0) {
    setAsideFile_ = target;
    storeLog().warning("Preferences file " + file_.string() + " was moved to " + target.string() +
                  " because " + reason + "; starting with default settings");
    return;
  }
  // The bad file is still in place and any save would overwrite it, so save() throws for the rest
  // of this object's life.
  writable_ = false;
  storeLog().warning("Preferences file " + file_.string() + " is unusable because " + reason +
                " and could not be moved aside (" + std::strerror(errno) +
                "); settings will not be saved in this run");
}

// Shared by the typed getters: isType is a member-function pointer such as is_string, called on
// the value found.
const nlohmann::ordered_json* PreferencesStore::find(
    std::string_view key, const char* expectedType,
    bool (nlohmann::ordered_json::*isType)() const) const {
  sequence_.checkCalledOnValidSequence();
  const auto found = values_.find(std::string(kKeyPrefix) + std::string(key));
  // An explicit JSON null is treated like a missing key, with no warning.
  if (found == values_.end() || found->is_null()) return nullptr;
  if (!((*found).*isType)()) {
    // A mistyped value is logged and reported as absent but stays in the file until a setter
    // replaces it.
    storeLog().warning("Preference " + std::string(key) + " holds a " + found->type_name() +
                  " where a " + expectedType + " belongs; using the default");
    return nullptr;
  }
  // Points into values_, so it is valid only until values_ next changes.
  return &*found;
}

std::optional<std::string> PreferencesStore::getString(std::string_view key) const {
  const auto* value = find(key, "string", &nlohmann::ordered_json::is_string);
  if (value == nullptr) return std::nullopt;
  return value->get<std::string>();
}

std::optional<bool> PreferencesStore::getBool(std::string_view key) const {
  const auto* value = find(key, "boolean", &nlohmann::ordered_json::is_boolean);
  if (value == nullptr) return std::nullopt;
  return value->get<bool>();
}

std::optional<int64_t> PreferencesStore::getInt(std::string_view key) const {
  // is_number_integer holds for signed and unsigned JSON integers alike, so the unsigned range is
  // checked next.
  const auto* value = find(key, "integer", &nlohmann::ordered_json::is_number_integer);
  if (value == nullptr) return std::nullopt;
  // An unsigned value above INT64_MAX, such as 9223372036854775808, does not fit in int64_t and is
  // reported as absent.
  if (value->is_number_unsigned() &&
      value->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    storeLog().warning("Preference " + std::string(key) + " is out of range; using the default");
    return std::nullopt;
  }
  return value->get<int64_t>();
}

bool PreferencesStore::contains(std::string_view key) const {
  // Unlike find, a key holding null or a value of any type counts as present.
  return values_.contains(std::string(kKeyPrefix) + std::string(key));
}

std::optional<nlohmann::ordered_json> PreferencesStore::getValue(std::string_view key) const {
  const auto found = values_.find(std::string(kKeyPrefix) + std::string(key));
  // Null is returned as a value here, not as none.
  if (found == values_.end()) return std::nullopt;
  return *found;
}

std::vector<std::string> PreferencesStore::keysStartingWith(std::string_view prefix) const {
  const std::string full = std::string(kKeyPrefix) + std::string(prefix);
  std::vector<std::string> keys;
  for (const auto& [key, value] : values_.items()) {
    // rfind at position 0 is a prefix test; keys come back without kKeyPrefix, so a prefix
    // "history." yields keys like "history.1" that the getters accept as they are.
    if (key.rfind(full, 0) == 0) keys.push_back(key.substr(kKeyPrefix.size()));
  }
  return keys;
}

void PreferencesStore::setString(std::string_view key, std::string value, Saved onSaved) {
  setValue(key, std::move(value), std::move(onSaved));
}

void PreferencesStore::setBool(std::string_view key, bool value, Saved onSaved) {
  setValue(key, value, std::move(onSaved));
}

void PreferencesStore::setInt(std::string_view key, int64_t value, Saved onSaved) {
  setValue(key, value, std::move(onSaved));
}

void PreferencesStore::remove(std::string_view key, Saved onSaved) {
  // Erasing a key that is not there does nothing, yet a save is still requested.
  values_.erase(std::string(kKeyPrefix) + std::string(key));
  save(std::move(onSaved));
}

void PreferencesStore::remove(const std::vector<std::string>& keys, Saved onSaved) {
  // Every key is erased before the single save, so one write carries the whole change.
  for (const std::string& key : keys) values_.erase(std::string(kKeyPrefix) + key);
  save(std::move(onSaved));
}

void PreferencesStore::setValue(std::string_view key, nlohmann::ordered_json value, Saved onSaved) {
  // operator[] inserts a missing key or replaces the old value, whatever its type.
  values_[std::string(kKeyPrefix) + std::string(key)] = std::move(value);
  save(std::move(onSaved));
}

void PreferencesStore::save(Saved onSaved) {
  sequence_.checkCalledOnValidSequence();
  // The change is already in values_ when this throws, so reads in this run see it though it is
  // never written.
  if (!writable_) {
    throw std::system_error(std::make_error_code(std::errc::read_only_file_system),
                            "The unreadable preferences file " + file_.string() +
                                " is kept as it is");
  }
  // A copy of the values is cheap next to encoding them, which the writer's thread does.
  writer_->save(values_, std::move(onSaved));
}

void PreferencesStore::writeFileAtomically(const std::filesystem::path& file, const std::string& text) {
  const std::filesystem::path folder = file.parent_path();
  // The folders must exist before mkostemp can create a file in them.
  createPrivateFolders(folder);

  // The temporary sits in the same folder so rename stays on one file system and replaces the file
  // in one step; mkostemp rewrites the six X's in place, hence the mutable buffer.
  std::string temporary = file.string() + ".XXXXXX";
  FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) throwErrno("Cannot create a temporary file beside " + file.string());
  try {
    writeAll(fd.get(), text, "Cannot write " + temporary);
    // Flushed before the rename, so the file's name never points at data still only in memory.
    if (::fsync(fd.get()) != 0) throwErrno("Cannot flush " + temporary);
    if (!fd.close()) throwErrno("Cannot close " + temporary);
    if (::rename(temporary.c_str(), file.c_str()) != 0) throwErrno("Cannot replace " + file.string());
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  // The rename itself is durable only once the folder is flushed.
  FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that cannot be opened or flushed is not reported: the file is already replaced.
  if (folderFd.get() >= 0) ::fsync(folderFd.get());
}

}  // namespace volmera
