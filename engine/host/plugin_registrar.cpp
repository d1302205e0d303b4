#include "engine/host/plugin_registrar.h"

#include <utility>

namespace engine {

PluginRegistrar::PluginRegistrar(std::string name, BinaryMessenger messenger)
    : name_(std::move(name)), messenger_(std::move(messenger)) {}

PluginRegistrar::~PluginRegistrar() {
  // Newest first: a plug-in may rely on one registered before it.
  while (!plugins_.empty()) plugins_.pop_back();
}

void PluginRegistrar::AddPlugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }

PluginRegistrarWrapper::PluginRegistrarWrapper(PluginRegistrar* engineRegistrar)
    : PluginRegistrar(engineRegistrar->name(), *engineRegistrar->messenger()) {}

}  // namespace engine
