// The app module's side of the engine: the entry-point arguments, the channels and the root
// widget, built over the table the engine passes to VolmeraAppMain. Use it on the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/app_client.h"
#include "engine/app_module.h"

class QWidget;

namespace engine {

class AppConnection {
 public:
  explicit AppConnection(const VolmeraEngineApi* api);

  std::vector<std::string> Arguments() const;
  std::unique_ptr<MethodChannelClient> CreateMethodChannel(const std::string& name);
  // "listen" and "cancel" go out as method calls on the channel's own name.
  std::unique_ptr<EventChannelClient> CreateEventChannel(const std::string& name);
  // The view takes ownership of `root`.
  void SetRootWidget(QWidget* root);
  // Inside VolmeraAppDetach: the engine stays up until the matching EndExitWork.
  void BeginExitWork();
  void EndExitWork();

 private:
  const VolmeraEngineApi* api_;
};

}  // namespace engine
