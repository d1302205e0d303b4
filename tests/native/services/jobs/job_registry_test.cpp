#include "native/services/jobs/job_registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "tests/native/platform/release_gate.h"

namespace volmera_host {
namespace {

using namespace std::chrono_literals;
using volmera_test::ReleaseGate;

// Waits (without a tight limit) until `done` holds.
template <typename Predicate>
bool Eventually(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(JobRegistryTest, AJobRunsOnItsOwnThreadWithItsRunIdAndToken) {
  JobRegistry jobs;
  std::promise<std::pair<uint64_t, std::thread::id>> seen;
  const uint64_t first = jobs.Start("scan", [&](const JobContext& job) {
    // Deeper code finds the same context without being handed it.
    EXPECT_EQ(&CurrentJob(), &job);
    seen.set_value({job.runId, std::this_thread::get_id()});
  });
  const auto [runId, thread] = seen.get_future().get();
  EXPECT_EQ(runId, first);
  EXPECT_NE(thread, std::this_thread::get_id());
  EXPECT_GT(jobs.Start("scan", [](const JobContext&) {}), first);
  EXPECT_TRUE(jobs.WaitUntilIdle(20s));
  // Outside a job there is a context that nothing cancels.
  EXPECT_EQ(CurrentJob().runId, 0u);
  EXPECT_FALSE(CurrentJob().cancel.cancelled());
}

TEST(JobRegistryTest, CancelReachesOnlyTheJobsNamed) {
  JobRegistry jobs;
  auto gate = std::make_shared<ReleaseGate>();
  platform::CancelToken search, other, single;
  jobs.Start("searchFiles", [&search, gate](const JobContext& job) {
    search = job.cancel;
    gate->Pass();
  });
  jobs.Start("getDrives", [&other, gate](const JobContext& job) {
    other = job.cancel;
    gate->Pass();
  });
  const uint64_t id = jobs.Start("getDrives", [&single, gate](const JobContext& job) {
    single = job.cancel;
    gate->Pass();
  });
  ASSERT_TRUE(Eventually([&] { return gate->arrivals() == 3; }));
  jobs.Cancel("searchFiles");
  jobs.Cancel(id);
  EXPECT_TRUE(search.cancelled());
  EXPECT_TRUE(single.cancelled());
  EXPECT_FALSE(other.cancelled());
  gate->Open();
  EXPECT_TRUE(jobs.WaitUntilIdle(20s));
}

TEST(JobRegistryTest, ShutdownCancelsRunningJobsWithoutWaitingForThem) {
  auto gate = std::make_shared<ReleaseGate>();
  auto token = std::make_shared<std::promise<platform::CancelToken>>();
  {
    JobRegistry jobs;
    // A job stuck in the kernel: it ignores its token until the gate opens.
    jobs.Start("scan", [gate, token](const JobContext& job) {
      token->set_value(job.cancel);
      gate->Pass();
    });
    ASSERT_TRUE(Eventually([&] { return gate->arrivals() == 1; }));
  }  // returns although the job is still held
  EXPECT_TRUE(token->get_future().get().cancelled());
  gate->Open();
}

}  // namespace
}  // namespace volmera_host
