// A private world for the trash tests: HOME, XDG_DATA_HOME and TMPDIR in a scratch folder,
// drive D mapped onto that folder, drive N onto a folder the unprivileged user can reach and,
// where the machine has a second writable file system (/dev/shm), drive E mapped onto a
// private folder there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/encodable_value.h"

namespace volmera_host::testing {

namespace fs = std::filesystem;

struct TrashWorld {
  fs::path scratch;   // drive D
  fs::path home;      // D:\home
  fs::path homeTrash; // D:\home\data\Trash
  fs::path volume;    // drive E on another file system; empty when there is none
  fs::path reachable; // drive N, for tests that run as the user nobody
};

// Set up once per process, before anything reads the drive table.
const TrashWorld& World();

struct RecycleCounts {
  int64_t succeeded = 0;
  int64_t failed = 0;
  int64_t freedBytes = 0;
  friend bool operator==(const RecycleCounts&, const RecycleCounts&) = default;
};
void PrintTo(const RecycleCounts& counts, std::ostream* out);

// ".Trash-<uid>", the private trash folder's name at the top of a volume.
std::string PrivateTrashName();

RecycleCounts Recycle(const std::vector<std::string>& channelPaths);
struct RecycleReply {
  RecycleCounts counts;
  std::vector<std::string> moved{};  // "movedPaths"
};
// The whole answer, after checking that "movedPaths" lists as many paths as it counts.
RecycleReply RecycleInFull(const std::vector<std::string>& channelPaths);
// The {"totalBytes", "itemCount"} answer for `root`.
std::pair<int64_t, int64_t> Query(const std::u16string& root);

void WriteFile(const fs::path& path, size_t bytes, char fill = 'x');
std::string ReadFile(const fs::path& path);
// The names in `folder`, sorted; none when it does not exist.
std::vector<std::string> Names(const fs::path& folder);

// Clears the trashes of both drives and gives each test its own work folder on D (and E).
class TrashTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // "D:\<work>\<relative>" for a path below the work folder.
  std::string OnD(const std::string& relative) const;
  std::string OnE(const std::string& relative) const;
  fs::path workD;
  fs::path workE;
};

}  // namespace volmera_host::testing
