// The per-user folders the app keeps its files in. Each comes from its environment variable
// when that holds an absolute path, else from the standard default under the home folder: a
// relative value would make the files depend on the working directory (possibly a shared one).
#pragma once

#include <filesystem>

namespace volmera {

// The user's home: $HOME when absolute, else the account's home from the password database.
// Throws std::runtime_error when neither gives an absolute path.
std::filesystem::path homeFolder();

// $XDG_CONFIG_HOME, else ~/.config: where settings live (the roaming application data).
std::filesystem::path configHomeFolder();

// $LOCALAPPDATA when set and absolute; else $XDG_STATE_HOME, else ~/.local/state: where the
// log lives (the local application data).
std::filesystem::path localAppDataFolder();

// Creates `folder` and its missing parents; folders it creates are private to the user
// (mode 0700). Throws std::filesystem::filesystem_error on failure, or when a component that
// exists is not a folder.
void createPrivateFolders(const std::filesystem::path& folder);

}  // namespace volmera
