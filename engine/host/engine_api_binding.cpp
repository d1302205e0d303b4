/*
 * Builds the C function table the app module receives and routes its calls. Each entry is a static
 * function that casts `context` back to its binding and forwards to the shared MessengerState or
 * to the root setter. Create keeps every binding in a static list that is never freed, so the
 * table and its pointers stay valid. Exit work is counted here, and the count reaching zero runs
 * the callback the engine installed.
 */
#include "engine/host/engine_api_binding.h"

#include <QWidget>

#include "engine/host/messenger_state.h"

namespace engine {

EngineApiBinding* EngineApiBinding::Create(std::shared_ptr<MessengerState> state, std::vector<std::string> arguments,
                                           RootSetter setRoot) {
  // Kept reachable, so that leak checkers see the bindings as the process-long objects they are.
  static auto* const bindings = new std::vector<std::unique_ptr<EngineApiBinding>>();
  bindings->emplace_back(new EngineApiBinding(std::move(state), std::move(arguments), std::move(setRoot)));
  return bindings->back().get();
}

EngineApiBinding::EngineApiBinding(std::shared_ptr<MessengerState> state, std::vector<std::string> arguments,
                                   RootSetter setRoot)
    : state_(std::move(state)), arguments_(std::move(arguments)), setRoot_(std::move(setRoot)) {
  // These pointers point into the strings of arguments_, which nothing changes after construction,
  // so the arguments table stays valid as long as the binding.
  for (const std::string& argument : arguments_) argumentPointers_.push_back(argument.c_str());
  api_.abi_version = VOLMERA_ENGINE_ABI_VERSION;
  // The app passes `context` back as the first argument of every entry; that is how the static
  // functions find their binding.
  api_.context = this;
  api_.send = &EngineApiBinding::Send;
  api_.set_message_handler = &EngineApiBinding::SetMessageHandler;
  api_.set_root_widget = &EngineApiBinding::SetRootWidget;
  api_.argument_count = argumentPointers_.size();
  api_.arguments = argumentPointers_.data();
  api_.begin_exit_work = &EngineApiBinding::BeginExitWork;
  api_.end_exit_work = &EngineApiBinding::EndExitWork;
  api_.set_held_bytes = &EngineApiBinding::SetHeldBytes;
}

void EngineApiBinding::Send(void* context, const char* channel, const uint8_t* message, size_t messageSize,
                            VolmeraReplyCallback reply, void* replyUserData) {
  auto* self = static_cast<EngineApiBinding*>(context);
  // A null message is sent as an empty message whatever messageSize says; for example, (nullptr,
  // 10) sends 0 bytes.
  BinaryMessage bytes = message == nullptr ? BinaryMessage() : BinaryMessage(message, message + messageSize);
  // A null channel is sent under the empty channel name. SetMessageHandler and SetHeldBytes
  // instead ignore a null channel.
  self->state_->SendFromApp(channel == nullptr ? std::string() : std::string(channel), std::move(bytes), reply,
                            replyUserData);
}

void EngineApiBinding::SetMessageHandler(void* context, const char* channel, VolmeraMessageCallback handler,
                                         void* handlerUserData) {
  if (channel == nullptr) return;
  static_cast<EngineApiBinding*>(context)->state_->SetAppHandler(channel, handler, handlerUserData);
}

void EngineApiBinding::SetHeldBytes(void* context, const char* channel, size_t bytes) {
  if (channel == nullptr) return;
  static_cast<EngineApiBinding*>(context)->state_->SetAppHeldBytes(channel, bytes);
}

void EngineApiBinding::SetRootWidget(void* context, void* rootWidget) {
  auto* self = static_cast<EngineApiBinding*>(context);
  auto* root = static_cast<QWidget*>(rootWidget);
  // A null root is ignored, so the view keeps its current root.
  if (root == nullptr) return;
  if (self->setRoot_) {
    self->setRoot_(root);
  } else {
    root->deleteLater();  // the view is gone, and the widget was handed over to it
  }
}

void EngineApiBinding::BeginExitWork(void* context) { ++static_cast<EngineApiBinding*>(context)->exitWorkRunning_; }

void EngineApiBinding::EndExitWork(void* context) {
  auto* self = static_cast<EngineApiBinding*>(context);
  if (self->exitWorkRunning_ == 0) return;  // an end without its begin
  // Only the step from 1 to 0 fires the callback. With two begins and two ends it fires once, at
  // the second end; a stray third end stops at the guard above.
  if (--self->exitWorkRunning_ == 0 && self->onExitWorkEnded_) self->onExitWorkEnded_();
}

}  // namespace engine
