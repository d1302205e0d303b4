// Decoding with the channel codec at growing sizes: a map of string keys (whose keys are
// checked for repeats) and a list of scan-batch-like entries, each at 50,000 to 400,000
// elements. Work linear in the size keeps the time per element nearly flat as the size
// doubles (the larger sizes outgrow the caches, which costs a few times at most); work that
// grows with the square of the size, such as checking each key against all before it, makes
// it 8 times as long from the smallest size to the largest. The last line gives that ratio.
//
//   bench_codec [rounds]    (best of 5 by default; the decoding thread's processor time)

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/heap_policy.h"
#include "engine/standard_codec.h"

namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using Clock = std::chrono::steady_clock;  // for its duration type

constexpr long kSizes[] = {50'000, 100'000, 200'000, 400'000};

EncodableValue ManyKeys(long count) {
  EncodableMap map;
  for (long i = 0; i < count; ++i) map.Append("key" + std::to_string(i), static_cast<int64_t>(i));
  return EncodableValue(std::move(map));
}

EncodableValue ManyEntries(long count) {
  EncodableList list;
  list.reserve(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    list.emplace_back(EncodableMap{{"path", "C:\\data\\folder " + std::to_string(i / 100) + "\\file-" + std::to_string(i)},
                                   {"sizeBytes", static_cast<int64_t>(i * 7919)},
                                   {"isDirectory", false}});
  }
  return EncodableValue(std::move(list));
}

// The processor time this thread spent, user and system (page faults included): on a machine
// shared with other work a wall clock also counts the times the thread waited for a core.
Clock::duration ThreadTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The best decoding time of `rounds`, in nanoseconds per element.
double NanosecondsPerElement(const EncodableValue& value, long elements, int rounds) {
  const engine::ByteBuffer bytes = engine::EncodeValue(value);
  Clock::duration best = Clock::duration::max();
  for (int round = 0; round < rounds; ++round) {
    const auto began = ThreadTime();
    const engine::Decoded<EncodableValue> decoded = engine::DecodeValue(bytes);
    const Clock::duration took = ThreadTime() - began;
    if (!decoded) {
      std::fprintf(stderr, "decoding failed: %s\n", decoded.error.c_str());
      std::exit(1);
    }
    best = std::min(best, took);
  }
  return std::chrono::duration<double, std::nano>(best).count() / static_cast<double>(elements);
}

}  // namespace

int main(int argc, char** argv) {
  engine::KeepFreedMemoryForReuse();  // as the program does
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  struct Shape {
    const char* name;
    std::function<EncodableValue(long)> make;
  };
  const Shape shapes[] = {{"map of string keys", ManyKeys}, {"list of entry maps", ManyEntries}};
  double worstRatio = 0;
  std::printf("decoding, best of %d (ns per element)\n", rounds);
  for (const Shape& shape : shapes) {
    std::printf("%-20s", shape.name);
    std::vector<double> perElement;
    for (long size : kSizes) {
      perElement.push_back(NanosecondsPerElement(shape.make(size), size, rounds));
      std::printf("  %ldk: %7.1f", size / 1000, perElement.back());
    }
    const double ratio = perElement.back() / perElement.front();
    worstRatio = std::max(worstRatio, ratio);
    std::printf("   ratio %.2f\n", ratio);
  }
  std::printf("codec: ratio %.2f (time per element, %ldk against %ldk elements)\n", worstRatio,
              kSizes[std::size(kSizes) - 1] / 1000, kSizes[0] / 1000);
  return 0;
}
