// Plug-ins and their registrars. A registrar hands its plug-ins the engine's messenger and owns
// them: they are destroyed, newest first, with the registrar.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/host/binary_messenger.h"

namespace engine {

class Plugin {
 public:
  virtual ~Plugin() = default;
};

class PluginRegistrar {
 public:
  PluginRegistrar(std::string name, BinaryMessenger messenger);
  virtual ~PluginRegistrar();
  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  const std::string& name() const { return name_; }
  BinaryMessenger* messenger() { return &messenger_; }
  void AddPlugin(std::unique_ptr<Plugin> plugin);

 private:
  std::string name_;
  BinaryMessenger messenger_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

// A registrar of the runner's own over an engine registrar's messenger. Its plug-ins live as
// long as the wrapper, which may outlive the engine: their channels then simply go quiet.
class PluginRegistrarWrapper : public PluginRegistrar {
 public:
  explicit PluginRegistrarWrapper(PluginRegistrar* engineRegistrar);
};

}  // namespace engine
