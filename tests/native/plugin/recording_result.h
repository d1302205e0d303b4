// A method result that records its answer for a test, and tells when it has been released:
// an answer counts only once its result is gone, so a test also sees results that leak or
// are dropped unanswered.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/encodable_value.h"
#include "engine/method_result.h"

namespace volmera_host::testing {

struct RecordedAnswer {
  enum class Kind { kUnanswered, kSuccess, kError, kNotImplemented };
  Kind kind = Kind::kUnanswered;
  engine::EncodableValue value;
  std::string code;
  std::string message;
  engine::EncodableValue details;
};

class AnswerBox {
 public:
  void Record(RecordedAnswer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // The answer once the result has been released; nullopt when that takes longer than the
  // timeout (a call that never finished).
  std::optional<RecordedAnswer> WaitReleased(std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return released_; })) return std::nullopt;
    return answer_;
  }
  bool released() {
    std::lock_guard lock(mutex_);
    return released_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  RecordedAnswer answer_;
  bool released_ = false;
};

class RecordingResult : public engine::MethodResult {
 public:
  explicit RecordingResult(std::shared_ptr<AnswerBox> box) : box_(std::move(box)) {}
  ~RecordingResult() override { box_->Release(); }

 protected:
  void SuccessInternal(const engine::EncodableValue& value) override {
    box_->Record({RecordedAnswer::Kind::kSuccess, value, {}, {}, {}});
  }
  void ErrorInternal(const std::string& code, const std::string& message,
                     const engine::EncodableValue& details) override {
    box_->Record({RecordedAnswer::Kind::kError, {}, code, message, details});
  }
  void NotImplementedInternal() override { box_->Record({RecordedAnswer::Kind::kNotImplemented, {}, {}, {}, {}}); }

 private:
  std::shared_ptr<AnswerBox> box_;
};

}  // namespace volmera_host::testing
