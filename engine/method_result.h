// The answer slot of one method call. Exactly one of Success, Error or NotImplemented takes
// effect; later answers are ignored. An implementation destroyed without an answer answers an
// error itself, so no caller waits for ever. Answers may be given from any thread.
#pragma once

#include <string>
#include <utility>

#include "engine/encodable_value.h"

namespace engine {

class MethodResult {
 public:
  virtual ~MethodResult() = default;
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;

  void Success(const EncodableValue& value) { Answer([&] { SuccessInternal(value); }); }
  // Takes over the answer: an answer built for the channel reaches it without a copy.
  void Success(EncodableValue&& value = EncodableValue()) { Answer([&] { MovedSuccessInternal(std::move(value)); }); }
  void Error(const std::string& code, const std::string& message = std::string(),
             const EncodableValue& details = EncodableValue()) {
    Answer([&] { ErrorInternal(code, message, details); });
  }
  void NotImplemented() { Answer([&] { NotImplementedInternal(); }); }

  bool answered() const { return answered_; }

 protected:
  MethodResult() = default;
  virtual void SuccessInternal(const EncodableValue& value) = 0;
  virtual void MovedSuccessInternal(EncodableValue&& value) { SuccessInternal(value); }
  virtual void ErrorInternal(const std::string& code, const std::string& message,
                             const EncodableValue& details) = 0;
  virtual void NotImplementedInternal() = 0;

 private:
  template <typename F>
  void Answer(F&& send) {
    if (answered_) return;
    answered_ = true;
    send();
  }
  bool answered_ = false;
};

}  // namespace engine
