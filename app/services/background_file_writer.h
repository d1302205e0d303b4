// Writes one file whole, again and again, on a thread of its own, so that the UI thread never
// waits for the disk. Each save hands over a snapshot of the content and returns at once. Saves
// that come while a write runs are merged: only the newest snapshot is written next, so the file
// moves forward in the order of the saves and never goes back to an older content. Whether a
// single write is atomic is up to the write function (the preferences store's is).
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <nlohmann/json.hpp>

namespace volmera {

class BackgroundFileWriter {
 public:
  // Runs on the writer's thread: puts `text` into the file whole, or throws.
  using WriteFile = std::function<void(const std::string& text)>;
  // Runs on the thread that made the writer (the UI thread) once the write that carried a save
  // has ended: with its error when it failed, with none when the file holds the save.
  using Written = std::function<void(std::exception_ptr error)>;

  explicit BackgroundFileWriter(WriteFile write);
  // Writes what was handed over and is not written yet, then ends the thread. A store lives for
  // the whole run, so this comes at its end, where the last change must still reach the disk.
  ~BackgroundFileWriter();
  BackgroundFileWriter(const BackgroundFileWriter&) = delete;
  BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

  // Hands `snapshot` over, to be encoded and written on the writer's thread. When the write that
  // carries it has ended, `onWritten` runs from the event loop of the thread that made the writer.
  void save(nlohmann::ordered_json snapshot, Written onWritten = {});
  // Waits until everything handed over so far is written or has failed, and runs the callbacks
  // that are due (tests and benchmarks, which may run no event loop).
  void flush();

 private:
  struct Outcome {
    Written onWritten;
    std::exception_ptr error;
  };
  void run();
  void reportOutcomes();

  WriteFile write_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::optional<nlohmann::ordered_json> pending_;
  std::vector<Written> waiting_;  // the callbacks of the saves merged into the pending snapshot
  std::vector<Outcome> outcomes_;  // due, not yet run
  bool writing_ = false;
  bool stopping_ = false;
  // Lives on the thread that made the writer: outcomes reach it through its event queue, and
  // none arrives once it is gone.
  std::unique_ptr<QObject> home_;
  std::thread thread_;
};

}  // namespace volmera
