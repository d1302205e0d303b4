#include "native/services/duplicates/file_digest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <memory>
#include <new>

#include "native/services/jobs/job_registry.h"

namespace volmera_host {
namespace {

// Large reads keep the disk streaming and the system calls few.
constexpr size_t kReadSize = 256 << 10;

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::string BytesToHex(const uint8_t* bytes, size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(length * 2, '0');
  for (size_t i = 0; i < length; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

Digest DigestBytes(const void* data, size_t length) {
  Digest digest{};
  unsigned int written = 0;
  if (EVP_Digest(data, length, digest.data(), &written, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
  return digest;
}

std::optional<Digest> DigestFile(int fd, uint64_t expectedSize, uint64_t limit, std::string& buffer) {
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  const uint64_t wanted = std::min(expectedSize, limit);
  // One byte past what is wanted tells a file that grew from one that is as long as listed.
  const uint64_t toRead = wanted == expectedSize ? wanted + 1 : wanted;
  if (buffer.size() < std::min<uint64_t>(toRead, kReadSize)) buffer.resize(std::min<uint64_t>(toRead, kReadSize));
  uint64_t done = 0;
  while (done < toRead) {
    if (CurrentJob().cancel.cancelled()) return std::nullopt;
    CurrentJob().progress.Report();
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(toRead - done, buffer.size()));
    const ssize_t got = ::pread(fd, buffer.data(), chunk, static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;  // a read error: no digest of what came before it
    }
    if (got == 0) break;
    const uint64_t hashed = std::min<uint64_t>(static_cast<uint64_t>(got), wanted - std::min(done, wanted));
    if (hashed > 0 && EVP_DigestUpdate(context.get(), buffer.data(), hashed) != 1) return std::nullopt;
    done += static_cast<uint64_t>(got);
  }
  // Shorter than listed, or longer: the file changed since the walk.
  if (done != wanted) return std::nullopt;
  Digest digest{};
  unsigned int written = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &written) != 1 || written != digest.size()) return std::nullopt;
  return digest;
}

}  // namespace volmera_host
