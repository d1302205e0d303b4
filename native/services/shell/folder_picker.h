// kPickFolder: the user chooses a folder in a dialog. Widgets live on the main thread, so the
// dialog is opened there through the job's main-thread lane while the calling worker waits for
// the choice; the main thread never waits, neither for a worker nor for the dialog.
#pragma once

#include <optional>
#include <string>

#include "engine/encodable_value.h"

namespace volmera_host {

inline constexpr char kPickFolderTitle[] = "Select Folder to Search";

// Called by a job's worker. The chosen folder as a channel path, or null when the dialog was
// cancelled or could not be shown.
engine::EncodableValue PickFolder();

// The answer for a chosen native folder: its channel path, or null when there is none (no
// choice, a folder on no drive, a name the channel cannot carry).
engine::EncodableValue ChosenFolderValue(const std::optional<std::string>& nativeFolder);

}  // namespace volmera_host
