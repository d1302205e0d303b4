// A byte buffer in a private mapping of its own, for one big answer built a piece at a time.
// Growing asks the kernel to move the mapping's pages (mremap), so no byte is copied and no
// second copy is ever resident; pages not yet written take no memory. Handing the bytes over
// gives each part back to the system as soon as it is copied, so the answer and its copy are
// never resident together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

class PagedBytes {
 public:
  PagedBytes() = default;
  PagedBytes(const PagedBytes& other);
  PagedBytes& operator=(const PagedBytes& other);
  PagedBytes(PagedBytes&& other) noexcept;
  PagedBytes& operator=(PagedBytes&& other) noexcept;
  ~PagedBytes();

  size_t size() const { return size_; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }

  // Room for `count` more bytes at the end, to be written by the caller: the size grows by
  // `count`. The pointer holds until the next call that grows.
  uint8_t* Extend(size_t count);

  // Keeps the first `count` bytes (at most the size).
  void Truncate(size_t count) { size_ = count < size_ ? count : size_; }

  // Appends every byte to `out` and empties itself, giving its pages back as they are copied.
  void MoveInto(std::vector<uint8_t>& out);

 private:
  void Release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;  // the mapping's length, whole pages
};

}  // namespace engine
