// The user's folders as the tools name them on the channel. The channel speaks the drive form
// of a path ("C:\home\me"); drive C is the root file system, so a local absolute path becomes
// "C:" followed by the path with "\" separators.
#pragma once

#include <filesystem>

#include <QString>

namespace volmera {

// "/home/me/Downloads" → "C:\home\me\Downloads"; "/" → "C:\".
QString presentedPath(const std::filesystem::path& local);

// The user's Downloads folder: XDG_DOWNLOAD_DIR from user-dirs.dirs in the configuration
// folder when it names an absolute folder or one below $HOME, else ~/Downloads.
std::filesystem::path downloadsFolder();

}  // namespace volmera
