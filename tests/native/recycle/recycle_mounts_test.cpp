// Mounts inside the world of a move or an emptying: a bind mount shows a protected folder at a
// second place, a file system mounted inside a trash is not the trash's. The mounts are made in
// a private mount namespace of a child process, so none of them reaches the machine.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "native/services/recycle/recycle_bin.h"
#include "tests/native/recycle/trash_fixture.h"
#include "tests/native/support/child_process.h"

namespace volmera_host::testing {
namespace {

using volmera_test::kNoMountNamespace;
using volmera_test::RunWithPrivateMounts;

class RecycleMountsTest : public TrashTest {
 protected:
  // Runs `body` with its mounts; skips where the machine cannot make them.
  void WithMounts(const std::function<std::string()>& body) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const std::string problems = RunWithPrivateMounts(body);
    if (problems == kNoMountNamespace) GTEST_SKIP() << problems;
    EXPECT_EQ(problems, "");
  }
};

std::string Bind(const fs::path& from, const fs::path& onto, unsigned long flags = 0) {
  if (::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0) return "cannot bind " + from.string() + "\n";
  if (flags != 0 && ::mount(nullptr, onto.c_str(), nullptr, MS_REMOUNT | MS_BIND | flags, nullptr) != 0) {
    return "cannot remount " + onto.string() + "\n";
  }
  return "";
}

std::string Expect(bool holds, const std::string& what) { return holds ? "" : what + "\n"; }

// The system's own folder through a read-only bind, so that nothing in it can change even if
// the check failed: refused by the check and by the move.
TEST_F(RecycleMountsTest, ASystemFolderBoundElsewhereIsStillProtected) {
  fs::create_directories(workD / "etcbind");
  WithMounts([&] {
    std::string problems = Bind("/etc", workD / "etcbind", MS_RDONLY);
    if (!problems.empty()) return problems;
    const std::string file = OnD("etcbind\\passwd");
    problems += Expect(!IsPathSafeToRecycle(Utf8ToWide(file)), "the check allows " + file);
    problems += Expect(Recycle({file}) == RecycleCounts{0, 1, 0}, "the move was not refused");
    return problems;
  });
}

// A folder that stands in for a system folder (mounted over /var/lib, in the child only), so
// that a failure would move only the fixture's own file.
TEST_F(RecycleMountsTest, NoPathThroughABindMountReachesAProtectedFile) {
  const fs::path standIn = workD / "stand-in";
  WriteFile(standIn / "victim", 4);
  WriteFile(standIn / "sub" / "victim", 4);
  fs::create_directories(workD / "whole");
  fs::create_directories(workD / "part");
  WithMounts([&] {
    std::string problems = Bind(standIn, "/var/lib");
    problems += Bind("/var/lib", workD / "whole");
    problems += Bind("/var/lib/sub", workD / "part");
    if (!problems.empty()) return problems;
    const std::vector<std::string> spellings = {OnD("whole\\victim"), OnD("whole\\sub\\victim"),
                                                OnD("part\\victim"), OnD("stand-in\\victim")};
    for (const std::string& path : spellings) {
      problems += Expect(!IsPathSafeToRecycle(Utf8ToWide(path)), "the check allows " + path);
    }
    problems += Expect(Recycle(spellings) == RecycleCounts{0, 4, 0}, "a move was not refused");
    problems += Expect(fs::exists(standIn / "victim") && fs::exists(standIn / "sub" / "victim"), "a victim moved");
    // No trash folder was made inside the protected folder either.
    for (const fs::path& folder : {standIn, standIn / "sub"}) {
      for (const std::string& name : Names(folder)) {
        problems += Expect(name.rfind(".Trash", 0) != 0, "a trash folder in " + folder.string());
      }
    }
    return problems;
  });
}

// The system's logs and spools, stood in for by the fixture's own folders mounted over
// /var/log and /var/spool (in the child only), so that a failure would move only decoys.
TEST_F(RecycleMountsTest, TheSystemsLogsAndSpoolsStayWhereTheyAre) {
  const fs::path logs = workD / "logs", spool = workD / "spool";
  WriteFile(logs / "decoy.log", 4);
  WriteFile(spool / "cron" / "crontabs" / "root", 4);
  WithMounts([&] {
    std::string problems = Bind(logs, "/var/log");
    problems += Bind(spool, "/var/spool");
    if (!problems.empty()) return problems;
    const std::vector<std::string> decoys = {"C:\\var\\log\\decoy.log", "C:\\var\\spool\\cron\\crontabs\\root"};
    for (const std::string& path : decoys) {
      problems += Expect(!IsPathSafeToRecycle(Utf8ToWide(path)), "the check allows " + path);
    }
    problems += Expect(Recycle(decoys) == RecycleCounts{0, 2, 0}, "a move was not refused");
    problems += Expect(fs::exists(logs / "decoy.log") && fs::exists(spool / "cron" / "crontabs" / "root"),
                       "a decoy moved");
    for (const fs::path& folder : {logs, spool}) {
      for (const std::string& name : Names(folder)) {
        problems += Expect(name.rfind(".Trash", 0) != 0, "a trash folder in " + folder.string());
      }
    }
    return problems;
  });
}

TEST_F(RecycleMountsTest, AFileBoundOntoAnotherIsAMountPoint) {
  WriteFile(workD / "source", 7);
  WriteFile(workD / "target", 5);
  WithMounts([&] {
    std::string problems = Bind(workD / "source", workD / "target");
    if (!problems.empty()) return problems;
    problems += Expect(!IsPathSafeToRecycle(Utf8ToWide(OnD("target"))), "the check allows the mount point");
    problems += Expect(Recycle({OnD("target")}) == RecycleCounts{0, 1, 0}, "the mount point was moved");
    return problems;
  });
}

// A file system mounted on files/ or info/ is not the trash's content: emptying leaves it
// alone and says that not all was emptied.
TEST_F(RecycleMountsTest, EmptyingLeavesAFileSystemMountedInTheTrashAlone) {
  for (const char* folder : {"files", "info"}) {
    SCOPED_TRACE(folder);
    WriteFile(workD / "trashed.txt", 3);
    ASSERT_EQ(Recycle({OnD("trashed.txt")}), (RecycleCounts{1, 0, 3}));
    const fs::path mounted = World().homeTrash / folder;
    WithMounts([&] {
      if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m") != 0) return std::string("cannot mount tmpfs");
      WriteFile(mounted / "intruder.trashinfo", 2);
      std::string problems = Expect(!EmptyRecycleBin(u"D:\\"), "emptying answered true");
      problems += Expect(fs::exists(mounted / "intruder.trashinfo"), "the mounted file system was emptied");
      return problems;
    });
  }
}

}  // namespace
}  // namespace volmera_host::testing
