#include "native/platform/bounded_calls.h"

#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "tests/native/platform/release_gate.h"

namespace volmera_host::platform {
namespace {

using namespace std::chrono_literals;
using volmera_test::ReleaseGate;

TEST(RunBounded, GivesEachAnswerThatCameInTimeAndNothingForTheRest) {
  auto gate = std::make_shared<ReleaseGate>();
  std::vector<BoundedCall<int>> calls = {
      {"bounded test answers", [] { return 1; }},
      {"bounded test throws", []() -> int { throw std::runtime_error("refused"); }},
      {"bounded test hangs", [gate] {
         gate->Pass();
         return 3;
       }},
      {"bounded test answers too", [] { return 4; }},
  };
  const std::vector<std::optional<int>> expected = {1, std::nullopt, std::nullopt, 4};
  // The hanging call never answers, so the whole bound passes; it is long enough that the
  // quick calls answer within it on a loaded machine too.
  EXPECT_EQ(RunBounded(std::move(calls), 5s), expected);
  gate->Open();
}

TEST(RunBounded, AKeyStillUnderWayIsNotAskedAgainUntilItHasReturned) {
  const std::string key = "bounded test dead mount";
  auto gate = std::make_shared<ReleaseGate>();
  const auto hanging = [gate] {
    gate->Pass();
    return 0;
  };
  EXPECT_EQ(RunBounded<int>({{key, hanging}}, 100ms).front(), std::nullopt);

  // Asked again while the first call hangs: nothing within the bound, and no second call.
  for (int again = 0; again < 3; ++again) EXPECT_EQ(RunBounded<int>({{key, hanging}}, 100ms).front(), std::nullopt);
  EXPECT_TRUE(gate->WaitForArrivals(1));
  EXPECT_EQ(gate->arrivals(), 1);

  // Once it has returned, the key is asked again: the call waits for the key's release, which
  // the bound (a limit that only stops a broken test) leaves all the time it needs.
  gate->Open();
  EXPECT_EQ(RunBounded<int>({{key, [] { return 5; }}}, 1min).front(), 5);
}

TEST(RunBounded, AQuickQueryAskedByTwoCallersAtOnceAnswersBoth) {
  const std::string key = "bounded test busy disk";
  auto gate = std::make_shared<ReleaseGate>();
  const auto slowOnce = [gate] {
    gate->Pass();
    return 7;
  };
  std::optional<int> first;
  std::thread firstCaller([&] { first = RunBounded<int>({{key, slowOnce}}, 1min).front(); });
  EXPECT_TRUE(gate->WaitForArrivals(1));
  // The second caller waits for the first call to return instead of calling the disk not ready.
  std::thread opener([gate] {
    std::this_thread::sleep_for(50ms);
    gate->Open();
  });
  EXPECT_EQ(RunBounded<int>({{key, [] { return 8; }}}, 1min).front(), 8);
  opener.join();
  firstCaller.join();
  EXPECT_EQ(first, 7);
}

}  // namespace
}  // namespace volmera_host::platform
