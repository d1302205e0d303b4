// Conversion between the channel's Windows-form paths ("C:\home\me\a.txt", UTF-8) and native
// paths. This is the one place where the two meet; services convert at their boundary only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace volmera_host::platform {

class DriveTable;

// Both use the process-wide drive table unless given another.

// "D:\photos\2024" → "<root of D>/photos/2024". Accepts "\" and "/" as separators. Refuses
// (nullopt) an empty path, a path without a drive letter, a letter that names no drive (or no
// longer the same mount), UNC and device forms ("\\server\share", "\\?\C:\x", "\\.\"),
// drive-relative forms ("C:x"), and any empty, ".", "..", NUL-holding or not valid UTF-8
// component, so the text of a converted path stays beneath the drive's root. One trailing
// separator is accepted. Only the text is checked: nothing on the way is looked at, so a link
// in the middle ("C:\home\me\link\x") may still lead to another folder or another drive. A
// caller that acts on the path must open it component by component without following links,
// or resolve its real location and make its checks on that.
std::optional<std::string> ToNativePath(std::string_view channelPath);
std::optional<std::string> ToNativePath(std::string_view channelPath, DriveTable& drives);

// "/srv/data/a.txt" → "D:\a.txt" for the drive whose root holds it. Refuses (nullopt) a path
// on no drive, and a path with a name that cannot be represented on the channel: one holding
// "\" or not valid UTF-8. Such a name must never be sent in a form that could name another file.
std::optional<std::string> ToChannelPath(std::string_view nativePath);
std::optional<std::string> ToChannelPath(std::string_view nativePath, DriveTable& drives);

// Whether one native file name can travel on the channel (valid UTF-8, no "\").
bool IsRepresentableName(std::string_view name);

}  // namespace volmera_host::platform
