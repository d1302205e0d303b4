// What measuring and cleaning a junk folder may touch: everything a cleanup deletes was
// counted by the measurement before it, byte for byte, and nothing it must keep is touched.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "native/services/junk/junk_categories.h"
#include "tests/native/services/junk/junk_fixture.h"
#include "tests/native/support/child_process.h"

namespace volmera_host {
namespace {

namespace fs = std::filesystem;
using engine::EncodableList;
using engine::EncodableMap;
using volmera_test::Age;
using volmera_test::AllInside;
using volmera_test::FileHolder;
using volmera_test::FixtureSurroundings;
using volmera_test::MakeFile;

struct Totals {
  int64_t bytes = 0;
  int64_t items = 0;
  int64_t errors = 0;
  friend bool operator==(const Totals&, const Totals&) = default;
};

std::ostream& operator<<(std::ostream& out, const Totals& t) {
  return out << "{" << t.bytes << " bytes, " << t.items << " items, " << t.errors << " errors}";
}

int64_t Number(const EncodableMap& map, std::string_view key) { return map.Find(key)->IntegerOr(-1); }

Totals Measured(const JunkSurroundings& surroundings, std::string_view id) {
  for (const auto& value : ScanCleanableCategories(surroundings)) {
    const auto& category = *value.As<EncodableMap>();
    if (*category.Find("id")->As<std::string>() == id) {
      return {Number(category, "totalBytes"), Number(category, "itemCount"), 0};
    }
  }
  ADD_FAILURE() << id << " was not measured";
  return {};
}

Totals Cleaned(const JunkSurroundings& surroundings, std::string_view id) {
  const EncodableMap summary = PerformCleanup({std::string(id)}, surroundings);
  return {Number(summary, "bytesCleaned"), Number(summary, "itemsDeleted"), Number(summary, "errorsCount")};
}

void MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

using JunkRuleTest = volmera_test::JunkFolderTest;

constexpr int64_t kTwoDays = 2 * platform::kSharedFolderMinAgeSeconds;

// The fixture's user temp folder, made a shared one like /tmp.
fs::path SharedTemp(const FixtureSurroundings& fixture) {
  const fs::path temp = fixture.value.folders.userTemp;
  fs::permissions(temp, fs::perms::all | fs::perms::sticky_bit);
  return temp;
}

TEST_F(JunkRuleTest, CleanupDeletesWhatWasMeasuredAndKeepsWhatIsNotJunk) {
  FixtureSurroundings fixture(root());
  // The temp folder holds the folder drive D is mapped onto (see the test main).
  const fs::path temp = volmera_test::MappedDriveD().parent_path();
  fixture.value.folders.userTemp = temp;

  MakeFile(temp / "a.log", 10);
  MakeFile(temp / "sub" / "b.bin", 200);
  MakeFile(temp / "sub" / "deep" / "c.bin", 3000);
  fs::create_directories(temp / "empty");
  MakeFile(temp / "locked" / "d.bin", 40000);  // a read-only folder of the user's
  fs::permissions(temp / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const fs::path held = MakeFile(temp / "held" / "in-use.db", 500000);
  const fs::path outside = MakeFile(root() / "outside" / "keep.bin", 6000000);
  fs::create_directory_symlink(root() / "outside", temp / "link-out");
  fs::create_symlink(outside, temp / "file-link");
  MakeSocket(temp / "s");
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
  const fs::path onDriveD = MakeFile(volmera_test::MappedDriveD() / "other-drive.bin", 70000000);
  fs::path foreign;
  if (geteuid() == 0) {
    foreign = MakeFile(temp / "sub" / "someone-elses.bin", 800000000);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }
  FileHolder holder(held);
  ASSERT_TRUE(holder.holding());

  ASSERT_TRUE(AllInside(fixture.value, root().parent_path()));
  const Totals measured = Measured(fixture.AtThisCall(), "user_temp");
  EXPECT_EQ(measured, (Totals{10 + 200 + 3000 + 40000, 4, 0}));
  const Totals cleaned = Cleaned(fixture.AtThisCall(), "user_temp");
  // The held file is the one error: in use, as a locked file is elsewhere.
  EXPECT_EQ(cleaned, (Totals{measured.bytes, measured.items, 1}));

  for (const fs::path& kept : {held, outside, onDriveD, temp / "link-out", temp / "file-link", temp / "s",
                               temp / "fifo", temp / "sub" / "someone-elses.bin"}) {
    if (kept == temp / "sub" / "someone-elses.bin" && foreign.empty()) continue;
    EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept << " was removed";
  }
  for (const char* gone : {"a.log", "sub/deep", "empty", "locked"}) {
    EXPECT_FALSE(fs::exists(temp / gone)) << gone << " is still there";
  }
  // Folders that still hold what had to stay are kept; the temp folder itself always is.
  EXPECT_EQ(fs::exists(temp / "sub"), !foreign.empty());
  EXPECT_TRUE(fs::is_directory(temp / "held"));
  EXPECT_TRUE(fs::is_directory(temp));

  for (const char* made : {"sub", "held", "link-out", "file-link", "s", "fifo"}) fs::remove_all(temp / made);
  fs::remove(onDriveD);
}

TEST_F(JunkRuleTest, SharedTempFolderGivesUpOnlyWhatWasLeftForADay) {
  FixtureSurroundings fixture(root());
  const fs::path temp = SharedTemp(fixture);
  const fs::path old = MakeFile(temp / "old.bin", 100);
  Age(old, kTwoDays);
  const fs::path recent = MakeFile(temp / "recent.bin", 20);
  Age(recent, 3600);
  const fs::path oldInside = MakeFile(temp / "work" / "old.part", 3);
  Age(oldInside, kTwoDays);
  Age(temp / "work", 60);  // a program's working folder, still in use
  fs::create_directories(temp / "stale");
  Age(temp / "stale", kTwoDays);
  fs::create_directories(temp / "lock.d");
  Age(temp / "lock.d", 0);  // made a moment ago

  ASSERT_TRUE(AllInside(fixture.value, root()));
  const Totals measured = Measured(fixture.AtThisCall(), "user_temp");
  EXPECT_EQ(measured, (Totals{103, 2, 0}));
  EXPECT_EQ(Cleaned(fixture.AtThisCall(), "user_temp"), measured);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_FALSE(fs::exists(oldInside));
  EXPECT_FALSE(fs::exists(temp / "stale"));
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_TRUE(fs::is_directory(temp / "work"));
  EXPECT_TRUE(fs::is_directory(temp / "lock.d"));
}

// What tar, unzip, cp -p or rsync -a unpack carries the dates it was packed with: by its
// modification time alone it would be years old. Its change time is when it arrived, so it is
// new until a day has passed since then, in a shared temporary folder and at a drive's root
// alike; the same files, judged a day and more later, are taken.
TEST_F(JunkRuleTest, UnpackedFilesWithOldDatesAreNewUntilADayAfterTheyArrived) {
  struct Place {
    const char* name;
    std::function<fs::path(FixtureSurroundings&)> prepare;  // the folder the files go to
    const char* category;
  };
  const Place places[] = {
      {"a shared temporary folder", [](FixtureSurroundings& fixture) { return SharedTemp(fixture); }, "user_temp"},
      {"a drive's Temp folder",
       [](FixtureSurroundings& fixture) {
         fixture.value.drive = ResolveJunkDrive("D");
         return volmera_test::MappedDriveD() / "Temp";
       },
       "drive_temp"},
  };
  constexpr time_t kPacked = 1577836800;  // 2020-01-01
  const auto packed = [](const fs::path& path) {
    const timespec times[2] = {{kPacked, 0}, {kPacked, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    FixtureSurroundings fixture(root());
    const fs::path folder = place.prepare(fixture);
    const fs::path file = MakeFile(folder / "setup.exe", 300);
    const fs::path inside = MakeFile(folder / "unpacked" / "data.cab", 40);
    fs::create_directories(folder / "unpacked-empty");
    for (const fs::path& path : {file, inside, folder / "unpacked", folder / "unpacked-empty"}) packed(path);
    ASSERT_TRUE(AllInside(fixture.value, root().parent_path()));

    // Judged now, minutes after they arrived.
    fixture.AtThisCall();
    fixture.value.sweep.now = ::time(nullptr);
    EXPECT_EQ(Measured(fixture.value, place.category), (Totals{}));
    EXPECT_EQ(Cleaned(fixture.value, place.category), (Totals{}));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::exists(inside));
    EXPECT_TRUE(fs::exists(folder / "unpacked-empty"));

    // Judged once they have lain for a day by every one of their times.
    fixture.AtThisCall();
    fixture.value.sweep.now = ::time(nullptr) + kTwoDays;
    EXPECT_EQ(Measured(fixture.value, place.category), (Totals{340, 2, 0}));
    EXPECT_EQ(Cleaned(fixture.value, place.category), (Totals{340, 2, 0}));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder / "unpacked"));
    EXPECT_FALSE(fs::exists(folder / "unpacked-empty"));
    std::error_code ignored;
    if (place.category == std::string_view("drive_temp")) fs::remove_all(folder, ignored);
  }
}

// Directory reads that list `first` before the rest of the folder `folder`, and call `reading`
// once when the folder `watched` is read: a test's hook between the examination of a folder's
// items and their deletion.
platform::ReadEntries ListFirstAndWatch(const fs::path& folder, std::string first, const fs::path& watched,
                                        std::function<void()> reading) {
  struct stat folderStatus {}, watchedStatus {};
  ::stat(folder.c_str(), &folderStatus);
  ::stat(watched.c_str(), &watchedStatus);
  return [=, called = std::make_shared<bool>(false)](int fd, char* buffer, size_t size) -> long {
    const long read = ::syscall(SYS_getdents64, fd, buffer, size);
    struct stat status {};
    if (read <= 0 || ::fstat(fd, &status) != 0) return read;
    if (status.st_ino == watchedStatus.st_ino && !*called) {
      *called = true;
      reading();
    }
    if (status.st_ino != folderStatus.st_ino) return read;
    // Each record: inode (8), offset (8), length (2), type (1), the name.
    std::vector<std::string> records;
    for (long at = 0; at < read;) {
      unsigned short length = 0;
      std::memcpy(&length, buffer + at + 16, sizeof length);
      records.emplace_back(buffer + at, length);
      at += length;
    }
    std::stable_partition(records.begin(), records.end(),
                          [&](const std::string& record) { return std::string(record.c_str() + 19) == first; });
    long at = 0;
    for (const std::string& record : records) {
      std::memcpy(buffer + at, record.data(), record.size());
      at += static_cast<long>(record.size());
    }
    return read;
  };
}

// A file old when its folder was examined but written since, before its turn to go, is new.
TEST_F(JunkRuleTest, SharedTempFileWrittenAfterItsExaminationIsKept) {
  FixtureSurroundings fixture(root());
  const fs::path temp = SharedTemp(fixture);
  const fs::path rewritten = MakeFile(temp / "rewritten.bin", 100);
  Age(rewritten, kTwoDays);
  const fs::path old = MakeFile(temp / "sub" / "old.bin", 5);
  Age(old, kTwoDays);
  Age(temp / "sub", kTwoDays);
  ASSERT_TRUE(AllInside(fixture.value, root()));
  EXPECT_EQ(Measured(fixture.AtThisCall(), "user_temp"), (Totals{105, 2, 0}));

  fixture.AtThisCall();
  fixture.value.sweep.readEntries = ListFirstAndWatch(temp, "sub", temp / "sub", [&] {
    std::ofstream(rewritten, std::ios::app) << "more";
    Age(rewritten, 0);
  });
  EXPECT_EQ(Cleaned(fixture.value, "user_temp"), (Totals{5, 1, 0}));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(fs::file_size(rewritten), 104u);
}

// As root, a shared temp folder holds the private rooms of services and other users
// (systemd-private-*, mode 0700): root may enter them, but no cleanup of root's may.
TEST_F(JunkRuleTest, SharedTempFolderKeepsOutOfPrivateFolders) {
  if (geteuid() != 0) GTEST_SKIP() << "the private folders of services and other users are root's to enter";
  FixtureSurroundings fixture(root());
  const fs::path temp = SharedTemp(fixture);
  struct Folder {
    const char* name;
    uid_t owner;
    fs::perms mode;
    bool cleaned;
  };
  const Folder folders[] = {
      {"systemd-private-1a2b-chronyd.service-x", 0, fs::perms::owner_all, false},
      {"someone-elses-private", 65534, fs::perms::owner_all, false},
      {"someone-elses-open", 65534, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec, false},
      {"roots-open", 0, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec, true},
  };
  for (const Folder& folder : folders) {
    const fs::path file = MakeFile(temp / folder.name / "tmp" / "old.bin", 7);
    Age(file, kTwoDays);
    Age(file.parent_path(), kTwoDays);
    ASSERT_EQ(::chown(file.c_str(), folder.owner, folder.owner), 0);
    ASSERT_EQ(::chown(file.parent_path().c_str(), folder.owner, folder.owner), 0);
    ASSERT_EQ(::chown((temp / folder.name).c_str(), folder.owner, folder.owner), 0);
    fs::permissions(temp / folder.name, folder.mode);
    Age(temp / folder.name, kTwoDays);
  }

  ASSERT_TRUE(AllInside(fixture.value, root()));
  const Totals measured = Measured(fixture.AtThisCall(), "user_temp");
  EXPECT_EQ(measured, (Totals{7, 1, 0}));
  EXPECT_EQ(Cleaned(fixture.AtThisCall(), "user_temp"), measured);
  for (const Folder& folder : folders) {
    EXPECT_EQ(fs::exists(temp / folder.name / "tmp" / "old.bin"), !folder.cleaned) << folder.name;
  }
  for (const Folder& folder : folders) fs::remove_all(temp / folder.name);
}

TEST_F(JunkRuleTest, WalksTwentyLevelsBelowTheCategoryFolder) {
  FixtureSurroundings fixture(root());
  fs::path folder = fixture.value.folders.userTemp;
  for (int level = 1; level <= 21; ++level) {
    folder /= "l" + std::to_string(level);
    MakeFile(folder / "f.bin", level);
  }
  const fs::path emptyAt21 = folder.parent_path() / "empty";
  fs::create_directories(emptyAt21);
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec;
  fs::permissions(folder, readOnly);
  ASSERT_TRUE(AllInside(fixture.value, root()));
  const Totals measured = Measured(fixture.AtThisCall(), "user_temp");
  EXPECT_EQ(measured, (Totals{20 * 21 / 2, 20, 0}));
  EXPECT_EQ(Cleaned(fixture.AtThisCall(), "user_temp"), measured);
  // The 21st level is never listed, so its file and the folders holding it stay, its own
  // mode untouched; an empty folder there goes.
  EXPECT_TRUE(fs::exists(folder / "f.bin"));
  EXPECT_FALSE(fs::exists(folder.parent_path() / "f.bin"));
  EXPECT_EQ(fs::status(folder).permissions(), readOnly);
  EXPECT_FALSE(fs::exists(emptyAt21));
  fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(JunkRuleTest, EndingsAndTopLevelWalksNarrowWhatCounts) {
  FixtureSurroundings fixture(root());
  const fs::path cache = fixture.value.folders.cache;
  MakeFile(cache / "thumbnails" / "normal" / "a.png", 7);
  MakeFile(cache / "thumbnails" / "large" / "b.png", 11);
  MakeFile(cache / "thumbnails" / "normal" / "c.PNG", 1000);
  MakeFile(cache / "thumbnails" / "normal" / "png", 1000);
  fs::create_directories(cache / "thumbnails" / "fail" / "gnome-thumbnail-factory");
  const fs::path apt = fixture.value.folders.packageCache;
  MakeFile(apt / "tool_1.0_amd64.deb", 5);
  MakeFile(apt / "partial" / "next_2.0_amd64.deb", 1000);
  MakeFile(apt / "lock", 1000);
  fs::create_directories(apt / "empty");

  ASSERT_TRUE(AllInside(fixture.value, root()));
  EXPECT_EQ(Measured(fixture.AtThisCall(), "thumbnail_cache"), (Totals{18, 2, 0}));
  EXPECT_EQ(Measured(fixture.AtThisCall(), "windows_update_cache"), (Totals{5, 1, 0}));
  EXPECT_EQ(Cleaned(fixture.AtThisCall(), "thumbnail_cache"), (Totals{18, 2, 0}));
  EXPECT_EQ(Cleaned(fixture.AtThisCall(), "windows_update_cache"), (Totals{5, 1, 0}));
  EXPECT_TRUE(fs::exists(cache / "thumbnails" / "normal" / "c.PNG"));
  // The thumbnail folders stay, the one its cleanup emptied and the one that was empty before.
  EXPECT_TRUE(fs::is_directory(cache / "thumbnails" / "large"));
  EXPECT_TRUE(fs::is_directory(cache / "thumbnails" / "fail" / "gnome-thumbnail-factory"));
  // A walk of the top level leaves every folder in it alone, empty or not.
  EXPECT_TRUE(fs::exists(apt / "partial" / "next_2.0_amd64.deb"));
  EXPECT_TRUE(fs::is_directory(apt / "empty"));
}

// A mount inside a junk folder is another file system: neither counted nor entered. Bind
// mounts need a private mount namespace, which only root can make here.
TEST_F(JunkRuleTest, NeverEntersAMountInsideTheFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "making a bind mount needs root";
  FixtureSurroundings fixture(root());
  const fs::path temp = fixture.value.folders.userTemp;
  const fs::path elsewhere = MakeFile(root() / "elsewhere" / "data.bin", 900);
  fs::create_directories(temp / "mounted");
  MakeFile(temp / "plain.bin", 4);
  const std::string problem = volmera_test::RunInChild([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount((root() / "elsewhere").c_str(), (temp / "mounted").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return "skip";
    }
    const Totals measured = Measured(fixture.AtThisCall(), "user_temp");
    const Totals cleaned = Cleaned(fixture.AtThisCall(), "user_temp");
    if (!(measured == Totals{4, 1, 0}) || !(cleaned == measured)) return "the mount's files were counted";
    return fs::exists(temp / "mounted" / "data.bin") ? "" : "the mount's file was deleted";
  });
  if (problem == "skip") GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(fs::exists(elsewhere));
}

TEST_F(JunkRuleTest, FolderThatCannotBeReadMeasuresAsEmpty) {
  FixtureSurroundings fixture(root());
  fs::remove_all(fixture.value.folders.systemTemp);
  MakeFile(fixture.value.folders.systemTemp, 10);  // a file where the folder should be
  fixture.value.folders.cache = (root() / "no-such-folder").string();
  MakeFile(fixture.value.folders.config + "/discord/Cache/x", 9);

  const EncodableList answer = ScanCleanableCategories(fixture.AtThisCall());
  ASSERT_EQ(answer.size(), 11u);
  for (const auto& value : answer) {
    const auto& category = *value.As<EncodableMap>();
    const bool appCache = *category.Find("id") == engine::EncodableValue("app_cache");
    EXPECT_EQ(Number(category, "totalBytes"), appCache ? 9 : 0) << *category.Find("id")->As<std::string>();
  }
}

}  // namespace
}  // namespace volmera_host
