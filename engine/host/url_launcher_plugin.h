// A plug-in that opens web pages in the user's browser: the method "launch" with the argument
// map {"url": text} answers true when the browser was asked to open it. Only http and https
// URLs are opened; anything else (file:, custom schemes, relative or malformed URLs) answers
// false without being handed to the desktop.
#pragma once

#include <string>

#include "engine/host/plugin_registrar.h"

namespace engine {

inline constexpr char kUrlLauncherPluginName[] = "UrlLauncherPlugin";
inline constexpr char kUrlLauncherChannel[] = "com.volmera.app/url_launcher";

// Whether `url` is an absolute http or https URL with a host.
bool IsWebUrl(const std::string& url);

// The plug-in's registration entry: creates it and hands it to `registrar`.
void RegisterUrlLauncherPlugin(PluginRegistrar* registrar);

}  // namespace engine
