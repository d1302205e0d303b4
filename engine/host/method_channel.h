// The host's end of a method channel: decodes each call of the app with the standard codec and
// hands it to the handler with a result that answers exactly once, from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/host/binary_messenger.h"
#include "engine/method_call.h"
#include "engine/method_result.h"
#include "engine/sequence_checker.h"

namespace engine {

class MethodChannel {
 public:
  using MethodCallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

  MethodChannel(BinaryMessenger* messenger, std::string name);
  // Removes the channel's handler, so that nothing calls into an owner that is gone.
  ~MethodChannel();
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  // Runs on the main thread for each call; a null handler removes it.
  void SetMethodCallHandler(MethodCallHandler handler);

  const std::string& name() const { return name_; }

 private:
  BinaryMessenger messenger_;
  std::string name_;
  engine::SequenceChecker sequence_;
  uint64_t registration_ = 0;
};

}  // namespace engine
