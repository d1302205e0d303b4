/*
 * Checks RecycleService, which sends paths through the bridge's recyclePaths and turns the reply
 * counts into a RecycleOutcome. It records an activity only when something moved. The fixture
 * wires a FakeChannel into the bridge and gives the ActivityService a factory for a store file in
 * this test's folder. The describe callback turns an outcome into the activity to record.
 */
#include "app/services/recycle_service.h"

#include <gtest/gtest.h>

#include "app/core/errors/app_exception.h"
#include "app/services/native_bridge_service.h"
#include "services_test_support.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::MethodReply;

class RecycleServiceTest : public testing::ServiceTest {
 protected:
  RecycleServiceTest() {
    auto fake = std::make_unique<testing::FakeChannel>();
    channel = fake.get();
    bridge.setChannel(std::move(fake));
  }

  // Every later call gets this success reply until it is changed.
  void answer(EncodableMap reply) {
    channel->reply.kind = MethodReply::Kind::kSuccess;
    channel->reply.value = std::move(reply);
  }

  // Describes a cleanup whose item count is the number moved, so a test sees what it was given.
  static CleanupActivity describe(const RecycleOutcome& outcome) {
    // Taking the item count from movedCount lets the test check that the record reflects the
    // outcome it was given.
    return {.category = ActivityCategory::largeFiles, .title = "Recycled", .bytes = 500, .items = outcome.movedCount};
  }

  NativeBridgeService bridge;
  testing::FakeChannel* channel;
  ActivityService activity{[this] { return std::make_shared<PreferencesStore>(folder / "store.json"); }};
};

TEST_F(RecycleServiceTest, AnswersTheCountsAndRecordsOnlyWhatMoved) {
  struct Case {
    const char* name;
    EncodableMap reply;
    RecycleOutcome outcome;
  };
  const Case cases[] = {
      {"all moved", {{"successCount", int64_t{2}}, {"failedCount", int64_t{0}}, {"freedBytes", int64_t{1000}}}, {2, 0, 1000}},
      {"some refused", {{"successCount", int64_t{3}}, {"failedCount", int64_t{2}}, {"freedBytes", int64_t{0}}}, {3, 2, 0}},
      {"none moved", {{"successCount", int64_t{0}}, {"failedCount", int64_t{2}}, {"freedBytes", int64_t{0}}}, {0, 2, 0}},
      {"counts missing", {}, {0, 0, 0}},
      {"int32 and double counts", {{"successCount", int32_t{1}}, {"freedBytes", 7.9}}, {1, 0, 7}},
      {"the paths that moved",
       {{"successCount", int64_t{1}}, {"failedCount", int64_t{1}}, {"movedPaths", EncodableList{"C:\\b.bin"}}},
       {1, 1, 0, {"C:\\b.bin"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.reply);
    // Clearing the history and running its pending work keeps one case's record from showing up in
    // the next.
    activity.clearHistory();
    scheduler.runPending();
    RecycleService service(bridge, activity);
    EXPECT_EQ(await(service.recycle({"C:\\a.bin", "C:\\b.bin"}, describe)), c.outcome);
    const ActivityHistory records = activity.records();
    // "none moved" has two failures yet records nothing, because only movedAny decides whether a
    // record is made.
    ASSERT_EQ(records.size(), c.outcome.movedAny() ? 1u : 0u);
    if (!records.empty()) {
      EXPECT_EQ(records[0].itemCount, c.outcome.movedCount);
    }
  }
  // The paths go out unchanged under the "paths" key.
  EXPECT_EQ(channel->calls.back().method, "recyclePaths");
  EXPECT_EQ(channel->calls.back().arguments, (EncodableMap{{"paths", EncodableList{"C:\\a.bin", "C:\\b.bin"}}}));
}

TEST_F(RecycleServiceTest, AFailedCallFailsAndRecordsNothing) {
  // An error reply becomes FileOperationException. The describe callback is never called and
  // nothing is recorded.
  channel->reply.kind = MethodReply::Kind::kError;
  channel->reply.code = "RECYCLE_ERROR";
  channel->reply.message = "Failed to recycle paths.";
  bool described = false;
  RecycleService service(bridge, activity);
  Future<RecycleOutcome> done = service.recycle({"C:\\a.bin"}, [&](const RecycleOutcome& o) {
    described = true;
    return describe(o);
  });
  scheduler.runPending();
  ASSERT_TRUE(done.isReady());
  EXPECT_THROW(done.value(), FileOperationException);
  EXPECT_FALSE(described);
  EXPECT_TRUE(activity.records().empty());
}

// A screen may drop its service object while the Recycle Bin works; the answer and the record
// still come.
TEST_F(RecycleServiceTest, ACallOutlivesTheServiceObject) {
  answer({{"successCount", int64_t{1}}});
  auto service = std::make_unique<RecycleService>(bridge, activity);
  Future<RecycleOutcome> done = service->recycle({"C:\\a.bin"}, describe);
  // The service is destroyed before the scheduler runs, yet the reply still resolves the future
  // and the activity is still recorded.
  service.reset();
  EXPECT_EQ(await(done).movedCount, 1);
  EXPECT_EQ(activity.records().size(), 1u);
}

}  // namespace
}  // namespace volmera
