// kOpenInExplorer, kOpenFile, kPickFolder and kVerifyAuthenticode: handing a file or
// folder to the desktop. Paths arrive in channel form and are converted here; one that names
// nothing on a drive is never handed on.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/encodable_value.h"
#include "native/services/string_utils.h"

namespace volmera_host {

// How the actions reach the desktop; replaced in tests.
struct DesktopAccess {
  // Starts a program (absolute path, then its arguments) and answers its exit status when
  // it ends within the wait, 0 when it is still running, or nothing when it did not start.
  std::function<std::optional<int>(const std::vector<std::string>& argv, std::chrono::milliseconds wait)> run;
  // Asks the file manager over D-Bus to show these items (file:// URIs) selected; false when
  // no file manager answered.
  std::function<bool(const std::vector<std::string>& uris)> showItems;

  static DesktopAccess OfThisSession();
};

inline constexpr char kOpener[] = "/usr/bin/xdg-open";

// Shows a file selected in its folder in the file manager, or opens a folder. A path that
// names nothing does nothing and answers true; false only when nothing on the desktop could
// show it (no file manager, no opener), so that the user can be told.
bool OpenInExplorer(const WideString& path);
bool OpenInExplorer(const WideString& path, const DesktopAccess& desktop);

// Opens a file with its default program; false when the desktop refused (no such file, no
// program for it).
bool OpenFile(const WideString& path);
bool OpenFile(const WideString& path, const DesktopAccess& desktop);

// There is no Authenticode on this system: nothing is ever verified.
engine::EncodableValue VerifyAuthenticode(const WideString& path);

}  // namespace volmera_host
