// The persistent key-value store behind the settings and the activity history: one JSON object
// in one file, every key behind our own fixed prefix. Values are read from memory; every change
// rewrites the file whole and atomically (temporary file in the same folder, fsync, rename), so
// a crash mid-write leaves the old file or the new one, never a torn one that would lose the
// settings and the history together.
//
// A file that cannot be read or is not a JSON object is renamed aside
// ("<file>.corrupt-<local time>") and the store starts empty: its content stays there for
// recovery instead of being overwritten by the next save. When even the rename fails, the
// store refuses to write for the rest of the run.
//
// Used on the UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace volmera {

class PreferencesStore {
 public:
  static constexpr std::string_view kKeyPrefix = "volmera.prefs.";

  // Reads the store kept in `file` (missing: empty).
  explicit PreferencesStore(std::filesystem::path file);

  // "<config home>/volmera/shared_preferences.json".
  static std::filesystem::path defaultFile();
  // The process-wide store in `defaultFile()`, read on the first call.
  static std::shared_ptr<PreferencesStore> shared();

  // The value under `key`; none when it is missing or holds another type (logged).
  std::optional<std::string> getString(std::string_view key) const;
  std::optional<bool> getBool(std::string_view key) const;
  std::optional<int64_t> getInt(std::string_view key) const;
  bool contains(std::string_view key) const;

  // Change the value in memory, then save the file; a failed save throws
  // std::system_error (memory keeps the change, the next successful save writes it).
  void setString(std::string_view key, std::string value);
  void setBool(std::string_view key, bool value);
  void setInt(std::string_view key, int64_t value);
  void remove(std::string_view key);

  const std::filesystem::path& file() const { return file_; }
  // Where an unreadable file was moved on opening; empty when none was.
  const std::filesystem::path& setAsideFile() const { return setAsideFile_; }

 private:
  void load();
  void setAside(const std::string& reason);
  const nlohmann::ordered_json* find(std::string_view key, const char* expectedType,
                                     bool (nlohmann::ordered_json::*isType)() const) const;
  void set(std::string_view key, nlohmann::ordered_json value);
  void save() const;

  std::filesystem::path file_;
  std::filesystem::path setAsideFile_;
  nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
  bool writable_ = true;
};

}  // namespace volmera
