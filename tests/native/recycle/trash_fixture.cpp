/*
 * Builds one private world per test process for the trash tests, plus helpers that call the
 * recycle service. A global test environment is registered during static initialization. It makes
 * a scratch folder, points HOME, the XDG folders, TMPDIR and TZ into it, and publishes drive
 * letters through VOLMERA_SUBST. gtest runs that SetUp before any test, so World() is filled by
 * the time TrashTest::SetUp clears the trashes and makes a work folder named after the current
 * test. The Recycle and Query helpers turn the service's maps into numbers, and a wrong key count
 * or type is only a non-fatal failure.
 */
#include "tests/native/recycle/trash_fixture.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <fstream>

#include "native/services/recycle/recycle_bin.h"
#include "tests/native/platform/fixture_folder.h"

namespace volmera_host::testing {
namespace {

// Filled once by TrashEnvironment::SetUp and read only through World(). Every path stays empty
// until then, and volume stays empty when there is no second file system.
TrashWorld world;

std::string MakeTemporaryFolder(const std::string& pattern) {
  // mkdtemp replaces the six X's in place with a unique suffix, so "/x/run" becomes "/x/run-" plus
  // six characters. On failure the empty string tells the caller, and canonical resolves links so
  // the mapped drive roots are real paths.
  std::string name = pattern + "-XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) return {};
  return fs::canonical(name).string();
}

bool IsOtherFileSystem(const fs::path& a, const fs::path& b) {
  struct stat first {}, second {};
  // Both stats must succeed, so a missing /dev/shm counts as the same file system and E is left
  // unmapped.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev != second.st_dev;
}

class TrashEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    world.scratch = MakeTemporaryFolder(std::string(VOLMERA_TEST_SCRATCH) + "/run");
    // An ASSERT in SetUp returns at once, leaving every later path and variable unset.
    ASSERT_FALSE(world.scratch.empty());
    world.home = world.scratch / "home";
    world.homeTrash = world.home / "data" / "Trash";
    fs::create_directories(world.home / "data");
    fs::create_directories(world.scratch / "tmp");
    ::setenv("HOME", world.home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (world.home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (world.home / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (world.home / "cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (world.home / "state").c_str(), 1);
    ::setenv("TMPDIR", (world.scratch / "tmp").c_str(), 1);
    // Five hours east of UTC, so a date written in UTC instead of local time shows.
    ::setenv("TZ", "<+05>-5", 1);
    // Each mapping is letter=folder, joined by ';', for example "D=/s/run-ab12cd;N=/r" when there
    // is no E.
    std::string subst = "D=" + world.scratch.string();
    if (IsOtherFileSystem("/dev/shm", world.scratch)) {
      // E must lie on another device than D. A failed mkdtemp leaves volume empty and keeps E out
      // of the string.
      world.volume = MakeTemporaryFolder("/dev/shm/volmera-recycle");
      if (!world.volume.empty()) subst += ";E=" + world.volume.string();
    }
    world.reachable = volmera_test::MakeFolderEveryoneCanReach("recycle");
    subst += ";N=" + world.reachable.string();
    ::setenv("VOLMERA_SUBST", subst.c_str(), 1);
  }

  void TearDown() override {
    // Errors are ignored so that a partly built world is still removed; volume is checked because
    // it may be empty.
    std::error_code ignored;
    // remove_all removes links without following them.
    if (!world.volume.empty()) fs::remove_all(world.volume, ignored);
    fs::remove_all(world.reachable, ignored);
    fs::remove_all(world.scratch, ignored);
  }
};

// gtest takes ownership of the environment object; the constant exists only so the registration
// runs before main.
const ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new TrashEnvironment);

int64_t IntegerAt(const engine::EncodableMap& map, std::string_view key) {
  // A missing key or a value of another type fails the expectation without stopping the test. A
  // missing key gives -1, so the counts still get compared.
  const engine::EncodableValue* value = map.Find(key);
  EXPECT_TRUE(value != nullptr && value->Is<int64_t>()) << key << " is not a 64-bit integer";
  return value != nullptr ? value->IntegerOr(-1) : -1;
}

}  // namespace

const TrashWorld& World() { return world; }

void PrintTo(const RecycleCounts& counts, std::ostream* out) {
  *out << "{success " << counts.succeeded << ", failed " << counts.failed << ", freed " << counts.freedBytes << "}";
}

// Uses the effective user id, so uid 1000 gives ".Trash-1000".
std::string PrivateTrashName() { return ".Trash-" + std::to_string(::geteuid()); }

RecycleCounts Recycle(const std::vector<std::string>& channelPaths) {
  const engine::EncodableMap result = RecyclePaths(channelPaths);
  // Four keys: the three counts read here and movedPaths, which only RecycleInFull reads.
  EXPECT_EQ(result.size(), 4u);
  return {IntegerAt(result, "successCount"), IntegerAt(result, "failedCount"), IntegerAt(result, "freedBytes")};
}

RecycleReply RecycleInFull(const std::vector<std::string>& channelPaths) {
  const engine::EncodableMap result = RecyclePaths(channelPaths);
  RecycleReply reply{
      .counts = {IntegerAt(result, "successCount"), IntegerAt(result, "failedCount"), IntegerAt(result, "freedBytes")}};
  std::vector<std::string>& moved = reply.moved;
  // A missing movedPaths and one that is not a list both give nullptr.
  const auto* list = result.Find("movedPaths") ? result.Find("movedPaths")->As<engine::EncodableList>() : nullptr;
  EXPECT_NE(list, nullptr) << "no movedPaths list";
  if (list == nullptr) return reply;
  for (const engine::EncodableValue& path : *list) {
    const auto* text = path.As<std::string>();
    EXPECT_NE(text, nullptr) << "a moved path that is not a text";
    // Entries that are not text are skipped after the failure, so moved can end up shorter than
    // the count and the check below fails too.
    if (text) moved.push_back(*text);
  }
  EXPECT_EQ(static_cast<int64_t>(moved.size()), reply.counts.succeeded);
  return reply;
}

std::pair<int64_t, int64_t> Query(const std::u16string& root) {
  const engine::EncodableMap result = QueryRecycleBin(root);
  EXPECT_EQ(result.size(), 2u);
  return {IntegerAt(result, "totalBytes"), IntegerAt(result, "itemCount")};
}

void WriteFile(const fs::path& path, size_t bytes, char fill) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes, fill);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code overload leaves the iterator at its end for a missing folder instead of
  // throwing.
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void TrashTest::SetUp() {
  const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::error_code ignored;
  fs::remove_all(World().homeTrash, ignored);
  workD = World().scratch / "work" / test;
  fs::create_directories(workD);
  if (!World().volume.empty()) {
    // Both the shared .Trash and the per-user trash at the top of E are cleared.
    for (const std::string& name : {std::string(".Trash"), PrivateTrashName()}) {
      fs::remove_all(World().volume / name, ignored);
    }
    workE = World().volume / test;
    fs::create_directories(workE);
  }
}

std::string TrashTest::OnD(const std::string& relative) const {
  // D maps onto scratch, so for a test named Moves, OnD("a\b") gives "D:\work\Moves\a\b", which
  // names workD / "a\b". The relative part is appended unchanged.
  return "D:\\work\\" + workD.filename().string() + "\\" + relative;
}

std::string TrashTest::OnE(const std::string& relative) const {
  // E maps onto volume; when there is none, workE is empty and the path holds an empty folder
  // name.
  return "E:\\" + workE.filename().string() + "\\" + relative;
}

}  // namespace volmera_host::testing
