// The boundary between the engine and the app module (data/app.so). Plain C so that nothing but
// bytes, function pointers and one widget pointer crosses it: the app encodes its values itself
// (engine/standard_codec.h) and keeps no reference to the engine's objects.
//
// Threads: every function of the table but set_held_bytes is called by the app on the main
// thread, and every callback the engine makes runs on the main thread from the event loop, never
// inside the call that caused it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define VOLMERA_APP_EXPORT __attribute__((visibility("default")))

// Bumped whenever the table below changes shape.
#define VOLMERA_ENGINE_ABI_VERSION 3u

#ifdef __cplusplus
extern "C" {
#endif

// Called exactly once per send: with the host's reply (size 0: no handler, or the method is not
// implemented), or with reply == NULL when the engine shut down first; then the app only frees
// what it attached to `user_data`.
typedef void (*VolmeraReplyCallback)(void* user_data, const uint8_t* reply, size_t reply_size);

// A message the host sent on a channel (an encoded stream event, or an empty end of stream).
typedef void (*VolmeraMessageCallback)(void* user_data, const uint8_t* message, size_t message_size);

typedef struct VolmeraEngineApi {
  uint32_t abi_version;  // VOLMERA_ENGINE_ABI_VERSION
  void* context;         // passed back as the first argument of every function below

  // Sends one message to the host's handler of `channel` (a zero-terminated UTF-8 name).
  void (*send)(void* context, const char* channel, const uint8_t* message, size_t message_size,
               VolmeraReplyCallback reply, void* reply_user_data);
  // Routes the host's messages on `channel` to `handler`; a NULL handler removes it. The engine
  // looks the handler up when it delivers, so removing it stops every later delivery.
  void (*set_message_handler)(void* context, const char* channel, VolmeraMessageCallback handler,
                              void* handler_user_data);
  // Makes `root_widget` (a QWidget*) the content of the engine's view; the view owns it from then on.
  void (*set_root_widget)(void* context, void* root_widget);

  // The entry-point arguments, UTF-8, zero-terminated; valid for the life of the process.
  size_t argument_count;
  const char* const* arguments;

  // Work the app starts in VolmeraAppDetach and must finish before the engine shuts down (a
  // clean-up at exit). Each begin_exit_work is matched by one end_exit_work once that work is
  // done; until every one has ended (or the engine's own limit passed), the window stays hidden
  // and the channels keep carrying calls and replies.
  void (*begin_exit_work)(void* context);
  void (*end_exit_work)(void* context);

  // The bytes of what the host sent on `channel` that the app has been handed but not yet
  // finished with (a stream's events it works through on a thread of its own). A host worker
  // that waits for room on the channel's stream counts them with what is still on its way, so
  // that an app that takes events faster than it digests them still holds back the sender.
  // Each call gives the new total. Any thread may call it.
  void (*set_held_bytes)(void* context, const char* channel, size_t bytes);
} VolmeraEngineApi;

// The module's entry point. Runs once on the main thread, from the event loop, after the host's
// plug-ins are registered; it attaches the app's root widget and returns (it runs no loop).
// The table stays valid for the life of the process; once the engine has shut down its
// functions do nothing.
VOLMERA_APP_EXPORT void VolmeraAppMain(const VolmeraEngineApi* api);

// Optional. Called once at shutdown, on the main thread, while the channels still carry
// messages. Work begun here with begin_exit_work goes on from the event loop until it ends.
VOLMERA_APP_EXPORT void VolmeraAppDetach(void);

#ifdef __cplusplus
}
#endif
