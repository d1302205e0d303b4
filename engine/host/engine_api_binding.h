// The table the app module gets (VolmeraEngineApi), bound to one messenger and one view.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app_module.h"

class QWidget;

namespace engine {

class MessengerState;

class EngineApiBinding {
 public:
  using RootSetter = std::function<void(QWidget* root)>;

  // Never deleted: the app may keep the table, and call it from its own static destructors,
  // long after the engine is gone; a binding holds little once its engine has shut down.
  static EngineApiBinding* Create(std::shared_ptr<MessengerState> state, std::vector<std::string> arguments,
                                  RootSetter setRoot);

  const VolmeraEngineApi* api() const { return &api_; }

  // Main thread, at engine shutdown: a root set from now on is not shown (it is deleted), and
  // the end of exit work is no longer reported.
  void Detach() {
    setRoot_ = nullptr;
    onExitWorkEnded_ = nullptr;
  }

  // How many pieces of exit work the app has begun and not yet ended.
  int exitWorkRunning() const { return exitWorkRunning_; }
  // Runs `callback` (inside the app's call) when the last running piece ends.
  void SetExitWorkEndedCallback(std::function<void()> callback) { onExitWorkEnded_ = std::move(callback); }

 private:
  EngineApiBinding(std::shared_ptr<MessengerState> state, std::vector<std::string> arguments, RootSetter setRoot);
  static void Send(void* context, const char* channel, const uint8_t* message, size_t messageSize,
                   VolmeraReplyCallback reply, void* replyUserData);
  static void SetMessageHandler(void* context, const char* channel, VolmeraMessageCallback handler,
                                void* handlerUserData);
  static void SetRootWidget(void* context, void* rootWidget);
  static void BeginExitWork(void* context);
  static void EndExitWork(void* context);
  static void SetHeldBytes(void* context, const char* channel, size_t bytes);

  std::shared_ptr<MessengerState> state_;
  std::vector<std::string> arguments_;
  std::vector<const char*> argumentPointers_;
  RootSetter setRoot_;
  int exitWorkRunning_ = 0;
  std::function<void()> onExitWorkEnded_;
  VolmeraEngineApi api_{};
};

}  // namespace engine
