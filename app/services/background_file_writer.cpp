#include "app/services/background_file_writer.h"


namespace volmera {

BackgroundFileWriter::BackgroundFileWriter(WriteFile write)
    : write_(std::move(write)), home_(std::make_unique<QObject>()), thread_([this] { run(); }) {}

BackgroundFileWriter::~BackgroundFileWriter() {
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void BackgroundFileWriter::save(nlohmann::ordered_json snapshot, Written onWritten) {
  {
    std::lock_guard lock(lock_);
    pending_ = std::move(snapshot);  // a snapshot not yet written is simply replaced
    if (onWritten) waiting_.push_back(std::move(onWritten));
  }
  wake_.notify_one();
}

void BackgroundFileWriter::flush() {
  {
    std::unique_lock lock(lock_);
    idle_.wait(lock, [this] { return !pending_ && !writing_; });
  }
  reportOutcomes();
}

void BackgroundFileWriter::reportOutcomes() {
  std::vector<Outcome> due;
  {
    std::lock_guard lock(lock_);
    due.swap(outcomes_);
  }
  for (Outcome& outcome : due) outcome.onWritten(outcome.error);
}

void BackgroundFileWriter::run() {
  std::unique_lock lock(lock_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stopping_; });
    if (!pending_) return;  // stopping, with everything written
    nlohmann::ordered_json snapshot = std::move(*pending_);
    pending_.reset();
    std::vector<Written> waiting = std::move(waiting_);
    waiting_.clear();
    writing_ = true;
    lock.unlock();

    std::exception_ptr failure;
    try {
      // Invalid UTF-8 (a Linux file name in a history text) is replaced rather than failing
      // every later save.
      write_(snapshot.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (!waiting.empty()) {
      for (Written& onWritten : waiting) outcomes_.push_back({std::move(onWritten), failure});
      // Whichever comes first reports them: this, or a flush.
      QMetaObject::invokeMethod(home_.get(), [this] { reportOutcomes(); }, Qt::QueuedConnection);
    }
    writing_ = false;
    idle_.notify_all();
  }
}

}  // namespace volmera
