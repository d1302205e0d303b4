// What decoding asks of the allocator. This binary replaces the global allocation functions
// with ones that count what is asked for and can refuse a request, as a machine out of memory
// refuses the one big request; what is freed while the failure unwinds can be had again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include "engine/standard_codec.h"

namespace {

std::atomic<bool> gLimited{false};
std::atomic<size_t> gBudget{0};     // bytes that may still be handed out while limited
std::atomic<size_t> gRequested{0};  // bytes asked for while limited, refused ones included

void* Allocate(size_t size) {
  if (gLimited.load(std::memory_order_relaxed)) {
    gRequested.fetch_add(size, std::memory_order_relaxed);
    size_t left = gBudget.load(std::memory_order_relaxed);
    do {
      if (size > left) {
        gLimited = false;
        throw std::bad_alloc();
      }
    } while (!gBudget.compare_exchange_weak(left, left - size, std::memory_order_relaxed));
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

// Limits the allocations of its scope to `budget` bytes in all, up to the first refusal.
class AllocationLimit {
 public:
  explicit AllocationLimit(size_t budget) {
    gBudget = budget;
    gRequested = 0;
    gLimited = true;
  }
  ~AllocationLimit() { gLimited = false; }
  size_t requested() const { return gRequested; }
};

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace engine {
namespace {

void AppendVarint(uint64_t value, ByteBuffer& out) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

// Lists nested `depth` deep, each claiming every byte after its own header as its count,
// followed by nulls up to `size` bytes.
ByteBuffer NestedListsClaimingTheRest(int depth, size_t size) {
  ByteBuffer out;
  for (int level = 0; level < depth; ++level) {
    out.push_back(7);
    AppendVarint(size - out.size() - 3, out);  // close enough to "the rest" to pass the size check
  }
  out.resize(size, 0);
  return out;
}

// What a decoded message of `size` bytes may need at the most: one value for every byte.
size_t MostNeededFor(size_t size) { return 4096 + size * 2 * sizeof(EncodableValue); }

TEST(CodecMemory, NestedCountsCannotEachReserveTheRestOfTheMessage) {
  constexpr size_t kSize = 1 << 20;
  const ByteBuffer bytes = NestedListsClaimingTheRest(kMaxNestingDepth - 1, kSize);
  const ByteBuffer call = [&] {
    ByteBuffer out = EncodeMethodCall("m", EncodableValue());
    out.pop_back();  // the null arguments give way to the lists
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
  }();
  for (bool asCall : {false, true}) {
    SCOPED_TRACE(asCall ? "method call" : "value");
    AllocationLimit limit(MostNeededFor(kSize));
    const std::string error = asCall ? DecodeMethodCall(call).error : DecodeValue(bytes).error;
    EXPECT_NE(error.find("past the end"), std::string::npos) << error;
    EXPECT_LE(limit.requested(), MostNeededFor(kSize));
  }
}

TEST(CodecMemory, RunningOutOfMemoryIsTheMessagesFailure) {
  EncodableList entries;
  for (int i = 0; i < 2000; ++i) entries.push_back(EncodableMap{{"path", std::string(40, 'p')}, {"size", i}});
  const ByteBuffer value = EncodeValue(EncodableValue(entries));
  const ByteBuffer call = EncodeMethodCall("recyclePaths", EncodableMap{{"paths", entries}});
  const ByteBuffer reply = EncodeSuccessEnvelope(EncodableValue(entries));
  const std::function<std::string()> decoders[] = {
      [&] { return DecodeValue(value).error; },
      [&] { return DecodeMethodCall(call).error; },
      [&] { return DecodeEnvelope(reply).error; },
  };
  for (size_t budget : {size_t{0}, size_t{1000}, size_t{100000}}) {
    for (const auto& decode : decoders) {
      SCOPED_TRACE(budget);
      std::string error;
      {
        AllocationLimit limit(budget);
        error = decode();
      }
      EXPECT_NE(error.find("memory"), std::string::npos) << error;
    }
  }
  // With memory to spare the same messages decode.
  EXPECT_TRUE(DecodeValue(value));
  EXPECT_TRUE(DecodeMethodCall(call));
  EXPECT_TRUE(DecodeEnvelope(reply));
}

}  // namespace
}  // namespace engine
