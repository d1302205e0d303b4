// The persistent key-value store behind the settings and the activity history: one JSON object
// in one file, every key behind our own fixed prefix. Values are read from memory; every change
// has the file rewritten whole and atomically (temporary file in the same folder, fsync, rename),
// so a crash mid-write leaves the old file or the new one, never a torn one that would lose the
// settings and the history together. The writing happens on the store's own writer thread (see
// BackgroundFileWriter): a change returns at once, changes that come close together are written
// as one, and the file only ever moves forward. A temporary file that a save killed before its
// rename left beside the file is removed when the store is opened.
//
// A file that cannot be read or is not a JSON object is renamed aside
// ("<file>.corrupt-<local time>") and the store starts empty: its content stays there for
// recovery instead of being overwritten by the next save. When even the rename fails, the
// store refuses to write for the rest of the run.
//
// Used on the UI thread only (the writer's thread sees only snapshots).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/services/background_file_writer.h"
#include "engine/sequence_checker.h"

namespace volmera {

class PreferencesStore {
 public:
  static constexpr std::string_view kKeyPrefix = "volmera.prefs.";

  // Runs on the writer's thread: puts the store's text into `file` whole, or throws.
  using WriteFile = std::function<void(const std::filesystem::path& file, const std::string& text)>;
  // Runs on the UI thread when the write that carried a change has ended: with its error when
  // it failed, with none when the file holds the change.
  using Saved = BackgroundFileWriter::Written;

  // Reads the store kept in `file` (missing: empty). Changes are written with `write`, by
  // default atomically in place.
  explicit PreferencesStore(std::filesystem::path file, WriteFile write = &writeFileAtomically);
  // Waits for the last change to be written.
  ~PreferencesStore();

  // Replaces `file` by a new one holding `text`: temporary file beside it, fsync, rename.
  static void writeFileAtomically(const std::filesystem::path& file, const std::string& text);

  // "<config home>/volmera/shared_preferences.json".
  static std::filesystem::path defaultFile();
  // The process-wide store in `defaultFile()`, read on the first call.
  static std::shared_ptr<PreferencesStore> shared();

  // The value under `key`; none when it is missing or holds another type (logged).
  std::optional<std::string> getString(std::string_view key) const;
  std::optional<bool> getBool(std::string_view key) const;
  std::optional<int64_t> getInt(std::string_view key) const;
  bool contains(std::string_view key) const;
  // The value under `key` whatever its type; none when it is missing.
  std::optional<nlohmann::ordered_json> getValue(std::string_view key) const;
  // Every key that begins with `prefix`, in the store's order.
  std::vector<std::string> keysStartingWith(std::string_view prefix) const;

  // Change the value in memory, then hand the file to the writer, which calls `onSaved` once
  // the write ends. A write that fails passes its error (memory keeps the change, the next
  // successful write stores it); a store whose unreadable file could not be moved aside throws
  // std::system_error at once instead.
  void setString(std::string_view key, std::string value, Saved onSaved = {});
  void setBool(std::string_view key, bool value, Saved onSaved = {});
  void setInt(std::string_view key, int64_t value, Saved onSaved = {});
  void setValue(std::string_view key, nlohmann::ordered_json value, Saved onSaved = {});
  void remove(std::string_view key, Saved onSaved = {});
  // Removes every key of `keys` in one change.
  void remove(const std::vector<std::string>& keys, Saved onSaved = {});

  // Waits until every change made so far is written or has failed (tests, benchmarks).
  void flush() { writer_->flush(); }

  const std::filesystem::path& file() const { return file_; }
  // Where an unreadable file was moved on opening; empty when none was.
  const std::filesystem::path& setAsideFile() const { return setAsideFile_; }

 private:
  void load();
  void setAside(const std::string& reason);
  const nlohmann::ordered_json* find(std::string_view key, const char* expectedType,
                                     bool (nlohmann::ordered_json::*isType)() const) const;
  void save(Saved onSaved);

  std::filesystem::path file_;
  std::filesystem::path setAsideFile_;
  nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
  bool writable_ = true;
  engine::SequenceChecker sequence_;
  std::unique_ptr<BackgroundFileWriter> writer_;  // last: it ends, writing, before the rest goes
};

}  // namespace volmera
