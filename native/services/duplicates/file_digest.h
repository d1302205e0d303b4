// SHA-256 digests of file contents for the duplicate finder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace volmera_host {

inline constexpr size_t kPrefixHashBytes = 4096;

using Digest = std::array<uint8_t, 32>;

// Each byte as two lower-case hexadecimal digits, high digit first. Ordering digests as byte
// arrays orders them as their hexadecimal texts.
std::string BytesToHex(const uint8_t* bytes, size_t length);
inline std::string DigestToHex(const Digest& digest) { return BytesToHex(digest.data(), digest.size()); }

// The digest of the first `limit` bytes of the file open as `fd`, read from its start. The
// file must still hold `expectedSize` bytes: when it is shorter or longer than the walk saw,
// or a read fails, there is no digest rather than one of part of the file. `buffer` is the
// caller's scratch space, reused across files.
std::optional<Digest> DigestFile(int fd, uint64_t expectedSize, uint64_t limit, std::string& buffer);

// The SHA-256 of bytes in memory.
Digest DigestBytes(const void* data, size_t length);

}  // namespace volmera_host
