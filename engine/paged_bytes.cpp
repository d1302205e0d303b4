/*
 * Keeps the bytes in one anonymous private mapping: Extend creates it on first use and grows it by
 * remapping, and Release unmaps it, so data_, size_ and capacity_ are all empty or describe one
 * live mapping.
 */
#include "engine/paged_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace engine {
namespace {

// The first mapping's length; each growth at least doubles it.
constexpr size_t kFirstCapacity = 64 * 1024;
// What is copied out before its pages are given back.
constexpr size_t kHandOverStep = 1024 * 1024;

// Rounds up to whole pages, with the page size asked once: with 4096-byte pages, 5000 gives 8192.
size_t WholePages(size_t bytes) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

PagedBytes::PagedBytes(const PagedBytes& other) {
  if (other.size_ > 0) std::memcpy(Extend(other.size_), other.data_, other.size_);
}

PagedBytes& PagedBytes::operator=(const PagedBytes& other) {
  // Copies into a temporary first, so a failed copy leaves this buffer as it was.
  if (this != &other) *this = PagedBytes(other);
  return *this;
}

PagedBytes::PagedBytes(PagedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PagedBytes& PagedBytes::operator=(PagedBytes&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

PagedBytes::~PagedBytes() { Release(); }

// Leaves the object empty, so a later Extend maps anew and a second Release does nothing.
void PagedBytes::Release() {
  if (data_ != nullptr) munmap(data_, capacity_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

uint8_t* PagedBytes::Extend(size_t count) {
  if (count > capacity_ - size_) {
    // Caps the size at half the address range, so neither the sum nor the doubling can wrap.
    if (count > SIZE_MAX / 2 - size_) throw std::bad_alloc();
    // An empty buffer asked for 100 bytes maps 64 KiB; a full 64 KiB one asked for 10 more maps
    // 128 KiB.
    const size_t capacity = WholePages(std::max({size_ + count, capacity_ * 2, kFirstCapacity}));
    // mremap may move the mapping, so pointers from earlier Extend calls stop holding.
    void* grown = data_ == nullptr
                      ? mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = capacity;
  }
  uint8_t* at = data_ + size_;
  size_ += count;
  return at;
}

void PagedBytes::MoveInto(std::vector<uint8_t>& out) {
  out.reserve(out.size() + size_);
  for (size_t at = 0; at < size_; at += kHandOverStep) {
    const size_t count = std::min(kHandOverStep, size_ - at);
    out.insert(out.end(), data_ + at, data_ + at + count);
    // The step starts on a page; the last one's tail lies inside the mapping.
    madvise(data_ + at, WholePages(count), MADV_DONTNEED);
  }
  Release();
}

}  // namespace engine
