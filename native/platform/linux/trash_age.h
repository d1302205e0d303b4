// When a trashed item was trashed, as its restore record says, for what may take only items
// that have lain in the Trash for a while.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace volmera_host::platform::trash {

// The moment "YYYY-MM-DDThh:mm:ss" names in local time, in seconds since 1970; nothing for any
// other text.
std::optional<int64_t> ParseDeletionDate(std::string_view text);

// The DeletionDate of the record of the item `item` in the info/ folder `infoFd`; nothing when
// the record is missing, is not a regular file or holds no date that can be read.
std::optional<int64_t> TrashedAt(int infoFd, std::string_view item);

}  // namespace volmera_host::platform::trash
