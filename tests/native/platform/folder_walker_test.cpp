#include "native/platform/folder_walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "native/platform/linux/file_descriptor.h"
#include "tests/native/platform/fixture_folder.h"

namespace volmera_host::platform {
namespace {

using volmera_test::FixtureFolder;

char KindLetter(WalkEntryKind kind) {
  switch (kind) {
    case WalkEntryKind::kFile: return 'f';
    case WalkEntryKind::kFolder: return 'd';
    case WalkEntryKind::kLink: return 'l';
    case WalkEntryKind::kMountPoint: return 'm';
    case WalkEntryKind::kSpecial: return 's';
  }
  return '?';
}

// Writes every call down with the entry's path from the root, and checks that Enter and
// Leave pair up and that depths agree with the paths.
class Recorder : public WalkVisitor {
 public:
  void Visit(const WalkEntry& entry) override {
    const std::string path = PathOf(entry);
    calls.push_back("V " + path);
    kinds[path] = KindLetter(entry.kind);
    if (entry.kind == WalkEntryKind::kFolder) folderVisitSizes[path] = entry.sizeBytes;
    EXPECT_EQ(entry.depth, static_cast<int>(open_.size()) + 1) << path;
    if (afterVisits > 0 && --afterVisits == 0) cancel.Cancel();
  }
  bool Enter(const WalkEntry& folder) override {
    const std::string path = PathOf(folder);
    calls.push_back("E " + path);
    open_.push_back(std::string(folder.name));
    return refuse.count(path) == 0;
  }
  void Unreadable(const WalkEntry& folder) override { calls.push_back("U " + PathOf(folder)); }
  void Leave(const WalkEntry& folder) override {
    EXPECT_FALSE(open_.empty());
    EXPECT_EQ(open_.back(), folder.name);
    open_.pop_back();
    const std::string path = PathOf(folder);
    calls.push_back("L " + path);
    leaveSizes[path] = folder.sizeBytes;
  }

  // What was visited, each with its kind letter.
  std::set<std::string> Visited() const {
    std::set<std::string> visited;
    for (const auto& [path, kind] : kinds) visited.insert(std::string(1, kind) + " " + path);
    return visited;
  }
  size_t IndexOf(const std::string& call) const {
    return static_cast<size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
  }

  std::vector<std::string> calls;
  std::map<std::string, char> kinds;
  std::map<std::string, int64_t> leaveSizes;
  std::map<std::string, int64_t> folderVisitSizes;
  std::set<std::string> refuse;
  int afterVisits = 0;  // cancel after this many visits
  CancelToken cancel;

 private:
  std::string PathOf(const WalkEntry& entry) const {
    std::string path;
    // An entered folder is on the stack already when it is named by Enter or Leave.
    for (const std::string& name : open_) path += name + "/";
    if (!open_.empty() && open_.back() == entry.name && entry.kind == WalkEntryKind::kFolder &&
        static_cast<int>(open_.size()) == entry.depth) {
      path.pop_back();
      return path;
    }
    return path + std::string(entry.name);
  }
  std::vector<std::string> open_;
};

//  a.txt (10)   sub/ b.bin (20)  sub/deep/ c (30)   empty/
//  file-link -> a.txt   folder-link -> sub   fifo
class FolderWalkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_.File("a.txt", 10);
    fixture_.File("sub/b.bin", 20);
    fixture_.File("sub/deep/c", 30);
    fixture_.Folder("empty");
    std::filesystem::create_symlink("a.txt", fixture_ / "file-link");
    std::filesystem::create_directory_symlink("sub", fixture_ / "folder-link");
    ASSERT_EQ(mkfifo((fixture_ / "fifo").c_str(), 0600), 0);
    root_ = OpenFolderAt(AT_FDCWD, fixture_.path().c_str());
    ASSERT_TRUE(root_.valid());
  }

  WalkResult Walk(WalkOptions options, Recorder& recorder) {
    options.cancel = recorder.cancel;
    return WalkFolder(root_.get(), options, recorder);
  }

  FixtureFolder fixture_;
  FileDescriptor root_;
};

TEST_F(FolderWalkerTest, OptionsChooseWhatIsVisited) {
  struct Case {
    const char* name;
    WalkOptions options;
    std::set<std::string> visited;
  };
  const std::set<std::string> everyFileAndFolder{"f a.txt", "d sub", "f sub/b.bin", "d sub/deep", "f sub/deep/c",
                                                 "d empty"};
  const Case cases[] = {
      {"files and folders by default", {}, everyFileAndFolder},
      {"post-order sees the same", {.order = WalkOrder::kPostOrder}, everyFileAndFolder},
      {"files only", {.kinds = kWalkFiles}, {"f a.txt", "f sub/b.bin", "f sub/deep/c"}},
      {"folders only", {.kinds = kWalkFolders}, {"d sub", "d sub/deep", "d empty"}},
      {"links and special items when asked",
       {.kinds = kWalkLinks | kWalkSpecial},
       {"l file-link", "l folder-link", "s fifo"}},
      {"everything", {.kinds = kWalkEverything}, [&] {
         std::set<std::string> all = everyFileAndFolder;
         all.insert({"l file-link", "l folder-link", "s fifo"});
         return all;
       }()},
      {"depth 1 lists the root's folders but not theirs",
       {.maxDepth = 1},
       {"f a.txt", "d sub", "f sub/b.bin", "d sub/deep", "d empty"}},
      {"depth 0 lists the root alone", {.maxDepth = 0}, {"f a.txt", "d sub", "d empty"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    const WalkResult result = Walk(c.options, recorder);
    EXPECT_TRUE(result.complete);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(recorder.Visited(), c.visited);
    // Links are never followed: nothing is reached through folder-link.
    for (const std::string& call : recorder.calls) EXPECT_EQ(call.find("folder-link/"), std::string::npos) << call;
  }
}

TEST_F(FolderWalkerTest, OrderPlacesAFolderBeforeOrAfterItsContentsWithTheirSize) {
  Recorder pre;
  Walk({}, pre);
  EXPECT_LT(pre.IndexOf("V sub"), pre.IndexOf("E sub"));
  EXPECT_LT(pre.IndexOf("E sub"), pre.IndexOf("V sub/b.bin"));
  EXPECT_LT(pre.IndexOf("V sub/deep/c"), pre.IndexOf("L sub"));
  EXPECT_EQ(pre.folderVisitSizes["sub"], 0);  // its contents are still to come

  Recorder post;
  Walk({.order = WalkOrder::kPostOrder}, post);
  EXPECT_LT(post.IndexOf("E sub"), post.IndexOf("V sub/b.bin"));
  EXPECT_LT(post.IndexOf("V sub/deep"), post.IndexOf("L sub"));
  EXPECT_LT(post.IndexOf("L sub"), post.IndexOf("V sub"));
  EXPECT_EQ(post.folderVisitSizes["sub"], 50);
  EXPECT_EQ(post.folderVisitSizes["sub/deep"], 30);
  EXPECT_EQ(post.folderVisitSizes["empty"], 0);
  EXPECT_EQ(post.leaveSizes["sub"], 50);
}

TEST_F(FolderWalkerTest, FoldersMetButNotListedStillEnterAndLeave) {
  Recorder depth;
  Walk({.maxDepth = 1, .order = WalkOrder::kPostOrder}, depth);
  EXPECT_NE(depth.IndexOf("E sub/deep"), depth.calls.size());
  EXPECT_EQ(depth.IndexOf("E sub/deep") + 1, depth.IndexOf("L sub/deep"));
  EXPECT_EQ(depth.leaveSizes["sub/deep"], 0);
  EXPECT_EQ(depth.leaveSizes["sub"], 20);

  Recorder refused;
  refused.refuse = {"sub"};
  Walk({}, refused);
  EXPECT_EQ(refused.Visited().count("f sub/b.bin"), 0u);
  EXPECT_EQ(refused.IndexOf("E sub") + 1, refused.IndexOf("L sub"));
}

TEST_F(FolderWalkerTest, CancellingClosesEveryOpenFolderAndStops) {
  // Below sub/deep nothing else is left to visit first, whatever the listing order.
  std::filesystem::remove(fixture_ / "a.txt");
  std::filesystem::remove(fixture_ / "sub/b.bin");
  std::filesystem::remove_all(fixture_ / "empty");
  Recorder recorder;
  recorder.afterVisits = 3;  // sub, sub/deep, sub/deep/c
  const WalkResult result = Walk({}, recorder);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"V sub", "E sub", "V sub/deep", "E sub/deep", "V sub/deep/c",
                                                      "L sub/deep", "L sub"}));
  EXPECT_EQ(recorder.leaveSizes["sub"], 30);
}

TEST_F(FolderWalkerTest, AFolderThatCannotBeReadIsReportedAndTheWalkGoesOn) {
  const std::string unreadable = fixture_ / "sub";
  WalkOptions options{.order = WalkOrder::kPostOrder};
  // The stand-in fails every read of sub, as a folder gone bad would.
  options.readEntries = [unreadable](int fd, char* buffer, size_t size) -> long {
    std::error_code error;
    if (std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error) == unreadable) return -1;
    return syscall(SYS_getdents64, fd, buffer, size);
  };
  Recorder recorder;
  const WalkResult result = Walk(options, recorder);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(recorder.IndexOf("E sub") + 1, recorder.IndexOf("U sub"));
  EXPECT_EQ(recorder.IndexOf("U sub") + 1, recorder.IndexOf("L sub"));
  EXPECT_EQ(recorder.IndexOf("L sub") + 1, recorder.IndexOf("V sub"));
  EXPECT_EQ(recorder.Visited(), (std::set<std::string>{"f a.txt", "d sub", "d empty"}));
}

// examineFile is asked about the regular files alone; one it turns down is visited without
// status and adds nothing to its folder, and the folders are still examined and walked.
TEST_F(FolderWalkerTest, AFileTurnedDownByNameIsVisitedUnexamined) {
  class Files : public WalkVisitor {
   public:
    void Visit(const WalkEntry& file) override { seen[std::string(file.name)] = {file.hasStatus, file.sizeBytes}; }
    void Leave(const WalkEntry& folder) override { leaveSizes[std::string(folder.name)] = folder.sizeBytes; }
    std::map<std::string, std::pair<bool, int64_t>> seen;
    std::map<std::string, int64_t> leaveSizes;
  };
  for (const int threads : {0, 2}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::mutex askedLock;
    std::set<std::string> asked;
    WalkOptions options{.kinds = kWalkFiles, .threads = threads};
    options.examineFile = [&](std::string_view name) {
      std::lock_guard lock(askedLock);
      asked.emplace(name);
      return name != "b.bin";
    };
    Files files;
    EXPECT_TRUE(WalkFolder(root_.get(), options, files).complete);
    EXPECT_EQ(asked, (std::set<std::string>{"a.txt", "b.bin", "c"}));
    EXPECT_EQ(files.seen, (std::map<std::string, std::pair<bool, int64_t>>{
                              {"a.txt", {true, 10}}, {"b.bin", {false, 0}}, {"c", {true, 30}}}));
    EXPECT_EQ(files.leaveSizes, (std::map<std::string, int64_t>{{"sub", 30}, {"deep", 30}, {"empty", 0}}));
  }
}

TEST(FolderWalkerThreadsTest, ThreadsChangeNoCallAndNoOrder) {
  struct Tree {
    const char* name;
    std::function<void(const FixtureFolder&)> build;
    // Subtrees the visitor turns down, after a thread may have read them.
    std::set<std::string> refuse;
  };
  const Tree trees[] = {
      {"siblings at several levels, so that subtrees go to the threads at each of them",
       [](const FixtureFolder& fixture) {
         for (int a = 0; a < 6; ++a) {
           for (int b = 0; b < 4; ++b) {
             const std::string folder = "t" + std::to_string(a) + "/u" + std::to_string(b);
             for (int f = 0; f < a + b; ++f) fixture.File(folder + "/f" + std::to_string(f), a * 10 + b + f);
             if (b % 2 == 0) fixture.File(folder + "/deep/er/x", 3);
           }
           fixture.File("t" + std::to_string(a) + "/top", a);
         }
       },
       {"t2", "t4/u1"}},
      // Few folders side by side and long chains below them: the threads reading a chain hand
      // the chains beside it on to the others, and the walk takes over what they read.
      {"long narrow branches",
       [](const FixtureFolder& fixture) {
         for (int a = 0; a < 2; ++a) {
           for (int chain = 0; chain < 6; ++chain) {
             std::string folder = "top" + std::to_string(a) + "/chain" + std::to_string(chain);
             for (int level = 0; level < 12; ++level) {
               folder += "/l" + std::to_string(level);
               fixture.File(folder + "/f", a + chain + level);
               if (level % 4 == 1) fixture.File(folder + "-side/s", 1);
             }
           }
         }
       },
       {"top1/chain2", "top1/chain4/l0/l1-side"}},
  };
  const WalkOptions cases[] = {
      {},
      {.order = WalkOrder::kPostOrder},
      {.maxDepth = 2, .kinds = kWalkEverything},
      {.kinds = kWalkFiles, .order = WalkOrder::kPostOrder},
  };
  for (const Tree& tree : trees) {
    SCOPED_TRACE(tree.name);
    FixtureFolder fixture;
    tree.build(fixture);
    FileDescriptor root = OpenFolderAt(AT_FDCWD, fixture.path().c_str());
    for (const WalkOptions& base : cases) {
      Recorder plain;
      plain.refuse = tree.refuse;
      WalkFolder(root.get(), base, plain);
      for (int threads : {1, 3}) {
        WalkOptions options = base;
        options.threads = threads;
        Recorder threaded;
        threaded.refuse = tree.refuse;
        const WalkResult result = WalkFolder(root.get(), options, threaded);
        EXPECT_TRUE(result.complete);
        EXPECT_EQ(threaded.calls, plain.calls) << threads << " threads";
        EXPECT_EQ(threaded.leaveSizes, plain.leaveSizes) << threads << " threads";
      }
    }
  }
}

// A folder of more items than one thread examines alone: its examination is shared out in
// parts, and names that vanish between the listing and the examination (fabricated here, one
// after each short read, so that they fall into several parts) are left out wherever they are.
TEST(FolderWalkerThreadsTest, ALongFolderExaminedInPartsGivesTheSameCalls) {
  FixtureFolder fixture;
  for (int i = 0; i < 1500; ++i) {
    fixture.File("long/f" + std::to_string(i), i % 97);
    if (i % 400 == 0) fixture.File("long/sub" + std::to_string(i) + "/inner", 5);
  }
  std::filesystem::create_symlink("f1", fixture / "long/link");
  fixture.File("after/x", 7);
  FileDescriptor root = OpenFolderAt(AT_FDCWD, fixture.path().c_str());
  const std::string longFolder = fixture / "long";

  // Reads of "long" return a few real entries at a time, each followed by one that is not there.
  auto readsWithGhosts = [longFolder] {
    auto ghosts = std::make_shared<std::atomic<int>>(0);
    auto ghostNext = std::make_shared<std::atomic<bool>>(false);
    return ReadEntries([=](int fd, char* buffer, size_t size) -> long {
      std::error_code error;
      if (std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error) != longFolder) {
        return syscall(SYS_getdents64, fd, buffer, size);
      }
      if (ghostNext->exchange(false)) {
        const std::string name = "ghost" + std::to_string((*ghosts)++);
        struct Dirent {
          ino64_t ino;
          off64_t off;
          unsigned short reclen;
          unsigned char type;
          char name[64];
        } ghost{};
        ghost.ino = 1;
        ghost.type = DT_REG;
        std::memcpy(ghost.name, name.c_str(), name.size() + 1);
        ghost.reclen = static_cast<unsigned short>((offsetof(Dirent, name) + name.size() + 1 + 7) & ~size_t{7});
        std::memcpy(buffer, &ghost, ghost.reclen);
        return ghost.reclen;
      }
      ghostNext->store(true);
      return syscall(SYS_getdents64, fd, buffer, std::min<size_t>(size, 4096));
    });
  };

  for (const int afterVisits : {0, 300, 1200}) {
    SCOPED_TRACE("cancel after " + std::to_string(afterVisits) + " visits");
    Recorder plain;
    plain.afterVisits = afterVisits;
    WalkOptions base{.kinds = kWalkEverything, .order = WalkOrder::kPostOrder, .readEntries = readsWithGhosts()};
    base.cancel = plain.cancel;
    const WalkResult plainResult = WalkFolder(root.get(), base, plain);
    for (const std::string& call : plain.calls) EXPECT_EQ(call.find("ghost"), std::string::npos) << call;
    if (afterVisits == 0) {
      EXPECT_TRUE(plainResult.complete);
      EXPECT_EQ(plain.kinds.at("long/link"), 'l');
      EXPECT_EQ(plain.leaveSizes.at("long"), [] {
        int64_t total = 0;
        for (int i = 0; i < 1500; ++i) total += i % 97 + (i % 400 == 0 ? 5 : 0);
        return total;
      }());
    }
    for (const int threads : {1, 4}) {
      Recorder threaded;
      threaded.afterVisits = afterVisits;
      WalkOptions options = base;
      options.threads = threads;
      options.cancel = threaded.cancel;
      options.readEntries = readsWithGhosts();
      const WalkResult result = WalkFolder(root.get(), options, threaded);
      EXPECT_EQ(result.cancelled, afterVisits > 0) << threads << " threads";
      EXPECT_EQ(threaded.calls, plain.calls) << threads << " threads";
      EXPECT_EQ(threaded.leaveSizes, plain.leaveSizes) << threads << " threads";
    }
  }
}

// Holds its first visit until a thread has read a folder ahead of it whole, so that the
// threads run into the budget while the visitor stands still.
class StallingRecorder : public Recorder {
 public:
  void Visit(const WalkEntry& entry) override {
    if (!stalled_) {
      stalled_ = true;
      std::unique_lock lock(mutex);
      // A safety net only: the walk's calls are checked however long the threads take.
      aheadRead.wait_for(lock, std::chrono::seconds(10), [&] { return helperReads >= 2; });
    }
    Recorder::Visit(entry);
  }
  // The directory reads, counting those of a thread other than the visitor's.
  ReadEntries Reads() {
    return [this, visitor = std::this_thread::get_id()](int fd, char* buffer, size_t size) -> long {
      const long read = syscall(SYS_getdents64, fd, buffer, size);
      if (std::this_thread::get_id() != visitor) {
        std::lock_guard lock(mutex);
        ++helperReads;
        aheadRead.notify_all();
      }
      return read;
    };
  }
  std::mutex mutex;
  std::condition_variable aheadRead;
  int helperReads = 0;

 private:
  bool stalled_ = false;
};

TEST(FolderWalkerThreadsTest, ReadAheadStaysWithinItsBudgetAndChangesNoCall) {
  struct Tree {
    const char* name;
    std::function<void(const FixtureFolder&)> build;
  };
  const Tree trees[] = {
      {"one subtree holding most of the files",
       [](const FixtureFolder& fixture) {
         for (int a = 0; a < 4; ++a) fixture.File("small" + std::to_string(a) + "/f", a);
         for (int b = 0; b < 8; ++b) {
           for (int f = 0; f < 25; ++f) {
             fixture.File("huge/part" + std::to_string(b) + "/inner/file-" + std::to_string(f), b + f);
           }
         }
       }},
      {"many small subtrees",
       [](const FixtureFolder& fixture) {
         for (int a = 0; a < 40; ++a) {
           for (int f = 0; f < 3; ++f) fixture.File("folder" + std::to_string(a) + "/f" + std::to_string(f), a);
         }
       }},
      {"a deep chain",
       [](const FixtureFolder& fixture) {
         for (int side = 0; side < 3; ++side) {
           std::string folder = "chain" + std::to_string(side);
           for (int level = 0; level < 30; ++level) {
             folder += "/l" + std::to_string(level);
             for (int f = 0; f < 3; ++f) fixture.File(folder + "/f" + std::to_string(f), level);
           }
         }
       }},
  };
  struct Budget {
    const char* name;
    size_t items;
    size_t bytes;
  };
  const Budget budgets[] = {
      {"a few items", 8, kWalkReadAheadBytes},
      {"a few bytes", kWalkReadAheadItems, 3 * (kWalkBytesPerItem + 256)},
  };
  for (const Tree& tree : trees) {
    SCOPED_TRACE(tree.name);
    FixtureFolder fixture;
    tree.build(fixture);
    FileDescriptor root = OpenFolderAt(AT_FDCWD, fixture.path().c_str());
    for (const WalkOrder order : {WalkOrder::kPreOrder, WalkOrder::kPostOrder}) {
      Recorder plain;
      WalkFolder(root.get(), {.order = order}, plain);
      for (const Budget& budget : budgets) {
        SCOPED_TRACE(budget.name);
        StallingRecorder threaded;
        const WalkOptions options{.order = order,
                                  .threads = 3,
                                  .readEntries = threaded.Reads(),
                                  .readAheadItems = budget.items,
                                  .readAheadBytes = budget.bytes};
        const WalkResult result = WalkFolder(root.get(), options, threaded);
        EXPECT_TRUE(result.complete);
        EXPECT_EQ(threaded.calls, plain.calls);
        EXPECT_EQ(threaded.leaveSizes, plain.leaveSizes);
        EXPECT_GT(result.readAheadPeakItems, 0u);
        EXPECT_LE(result.readAheadPeakItems, budget.items);
        EXPECT_LE(result.readAheadPeakBytes, budget.bytes);
      }
    }
  }
}

TEST(FolderWalkerThreadsTest, ACancelWhileThreadsWaitAtTheBudgetStopsTheWalkAsWithoutThreads) {
  // Each top folder fits the budget, and the thread that reads it then stops inside its first
  // subfolder.
  FixtureFolder fixture;
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 5; ++b) {
      for (int f = 0; f < 6; ++f) fixture.File("t" + std::to_string(a) + "/u" + std::to_string(b) + "/f" + std::to_string(f), f);
    }
  }
  FileDescriptor root = OpenFolderAt(AT_FDCWD, fixture.path().c_str());
  for (const int afterVisits : {1, 20, 90}) {
    SCOPED_TRACE(afterVisits);
    Recorder plain;
    plain.afterVisits = afterVisits;
    WalkFolder(root.get(), {.order = WalkOrder::kPostOrder, .cancel = plain.cancel}, plain);
    StallingRecorder threaded;
    threaded.afterVisits = afterVisits;
    const WalkOptions options{.order = WalkOrder::kPostOrder,
                              .cancel = threaded.cancel,
                              .threads = 3,
                              .readEntries = threaded.Reads(),
                              .readAheadItems = 8};
    const WalkResult result = WalkFolder(root.get(), options, threaded);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(threaded.calls, plain.calls);
    EXPECT_LE(result.readAheadPeakItems, 8u);
  }
}

// Holds a thread's reading of some folders, each until the visitor has left the folder before
// it (the walk asks for a folder's reading before it enters it): a visitor that waited for the
// whole subtree around them would never get there, and only the safety net would let the
// reading go on. The first visit waits for the threads to begin, so that some of them surely
// read.
class HoldingRecorder : public StallingRecorder {
 public:
  // Relative paths: each folder to hold, with the folder whose Leave releases it.
  explicit HoldingRecorder(std::map<std::string, std::string> holds) : holds_(std::move(holds)) {}
  void Leave(const WalkEntry& folder) override {
    StallingRecorder::Leave(folder);
    std::lock_guard lock(holdMutex_);
    left_.insert(calls.back().substr(2));
    leftChanged_.notify_all();
  }
  ReadEntries Reads(const std::string& root) {
    return [this, root, inner = StallingRecorder::Reads(), visitor = std::this_thread::get_id()](
               int fd, char* buffer, size_t size) -> long {
      const std::string folder = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
      const auto hold =
          folder.starts_with(root + "/") ? holds_.find(folder.substr(root.size() + 1)) : holds_.end();
      if (std::this_thread::get_id() != visitor && hold != holds_.end()) {
        std::unique_lock lock(holdMutex_);
        const bool reached =
            leftChanged_.wait_for(lock, std::chrono::seconds(10), [&] { return left_.contains(hold->second); });
        held.emplace(hold->first, reached);
      }
      return inner(fd, buffer, size);
    };
  }
  // Each held folder, and whether the visitor got to it while its reading was held.
  std::map<std::string, bool> held;

 private:
  const std::map<std::string, std::string> holds_;
  std::mutex holdMutex_;
  std::condition_variable leftChanged_;
  std::set<std::string> left_;
};

TEST(FolderWalkerThreadsTest, TheVisitorTakesASubtreeFolderByFolderWhileAThreadStillReadsIt) {
  FixtureFolder fixture;
  std::map<std::string, std::string> holds;
  for (int k = 0; k < 4; ++k) {
    const std::string big = "big" + std::to_string(k);
    for (int p = 0; p < 10; ++p) {
      for (int f = 0; f < 20; ++f) fixture.File(big + "/p" + std::to_string(p) + "/f" + std::to_string(f), f);
    }
    // The last two of its folders in listing order, which is the walk's.
    std::vector<std::string> listed;
    for (const auto& item : std::filesystem::directory_iterator(fixture / big)) {
      listed.push_back(big + "/" + item.path().filename().string());
    }
    holds.emplace(listed.back(), listed[listed.size() - 2]);
  }
  FileDescriptor root = OpenFolderAt(AT_FDCWD, fixture.path().c_str());
  Recorder plain;
  WalkFolder(root.get(), {.order = WalkOrder::kPostOrder}, plain);
  HoldingRecorder threaded(holds);
  const WalkOptions options{.order = WalkOrder::kPostOrder,
                            .threads = 3,
                            .readEntries = threaded.Reads(std::filesystem::canonical(fixture.path()).string())};
  const WalkResult result = WalkFolder(root.get(), options, threaded);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(threaded.calls, plain.calls);
  EXPECT_FALSE(threaded.held.empty());
  for (const auto& [folder, reached] : threaded.held) EXPECT_TRUE(reached) << folder;
}

// Holds its first visit until the walk's one thread has read `ahead` folders, writing down
// the folders that thread reads, in order.
class ReadAheadRecorder : public Recorder {
 public:
  ReadAheadRecorder(std::string root, size_t ahead) : root_(std::move(root)), ahead_(ahead) {}
  void Visit(const WalkEntry& entry) override {
    if (!stalled_) {
      stalled_ = true;
      std::unique_lock lock(mutex_);
      // A safety net only: what the thread read is checked however long it takes.
      read_.wait_for(lock, std::chrono::seconds(10), [&] { return readAhead.size() >= ahead_; });
      readBeforeTheWalkWentOn = readAhead;
    }
    Recorder::Visit(entry);
  }
  ReadEntries Reads() {
    return [this, visitor = std::this_thread::get_id()](int fd, char* buffer, size_t size) -> long {
      if (std::this_thread::get_id() != visitor) {
        const std::string folder = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
        std::lock_guard lock(mutex_);
        // A folder's reads come one after the other: it is read whole before the next.
        const std::string relative = folder.substr(std::min(folder.size(), root_.size() + 1));
        if (readAhead.empty() || readAhead.back() != relative) readAhead.push_back(relative);
        read_.notify_all();
      }
      return syscall(SYS_getdents64, fd, buffer, size);
    };
  }
  std::vector<std::string> readAhead;
  std::vector<std::string> readBeforeTheWalkWentOn;

 private:
  const std::string root_;
  const size_t ahead_;
  std::mutex mutex_;
  std::condition_variable read_;
  bool stalled_ = false;
};

// While the visitor stands still, the thread reads the folders the walk will reach first, in
// the walk's order: a folder's own folders before the ones beside it, and a subtree that holds
// most of the tree no sooner than its turn, wherever it stands in its folder.
TEST(FolderWalkerThreadsTest, AThreadReadsAheadWhatTheWalkReachesFirst) {
  FixtureFolder fixture;
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 3; ++b) {
      for (int f = 0; f < 2; ++f) {
        fixture.File("a" + std::to_string(a) + "/b" + std::to_string(b) + "/f" + std::to_string(f), f);
      }
    }
  }
  for (int p = 0; p < 20; ++p) fixture.File("huge/p" + std::to_string(p) + "/f", p);
  FileDescriptor root = OpenFolderAt(AT_FDCWD, fixture.path().c_str());
  Recorder plain;
  WalkFolder(root.get(), {}, plain);
  std::vector<std::string> walkOrder;  // the folders as the walk enters them
  for (const std::string& call : plain.calls) {
    if (call.starts_with("E ")) walkOrder.push_back(call.substr(2));
  }
  constexpr size_t kAhead = 12;
  ASSERT_GT(walkOrder.size(), kAhead);

  ReadAheadRecorder threaded(std::filesystem::canonical(fixture.path()).string(), kAhead);
  const WalkResult result = WalkFolder(root.get(), {.threads = 1, .readEntries = threaded.Reads()}, threaded);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(threaded.calls, plain.calls);
  ASSERT_GE(threaded.readBeforeTheWalkWentOn.size(), kAhead);
  EXPECT_EQ(std::vector<std::string>(threaded.readBeforeTheWalkWentOn.begin(),
                                     threaded.readBeforeTheWalkWentOn.begin() + kAhead),
            std::vector<std::string>(walkOrder.begin(), walkOrder.begin() + kAhead));
}

int OpenDescriptors() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator()));
}

// A spine of folders far deeper than the folders a walk keeps open, with a folder beside each
// of its levels. With threads, and the visitor standing still while they read ahead, a level
// whose spine folder is listed before its side folder keeps a folder to be read while the
// threads go down, so the walk has to close some and open them again when their turn comes.
TEST(FolderWalkerDepthTest, ATreeOfAnyDepthIsWalkedWithFewDescriptors) {
  FixtureFolder fixture;
  std::string relative;
  constexpr int kLevels = 300;
  for (int i = 0; i < kLevels; ++i) {
    fixture.File(relative + "side/s", 1);
    relative += "level/";
  }
  fixture.File(relative + "bottom", 7);
  FileDescriptor root = OpenFolderAt(AT_FDCWD, fixture.path().c_str());

  // With threads, the first visit waits until the thread has gone down the whole spine.
  class Deepest : public ReadAheadRecorder {
   public:
    using ReadAheadRecorder::ReadAheadRecorder;
    void Visit(const WalkEntry& entry) override {
      ReadAheadRecorder::Visit(entry);
      if (entry.kind == WalkEntryKind::kFile && entry.name == "bottom") fileDepth = entry.depth;
      descriptors = std::max(descriptors, OpenDescriptors());
    }
    void Leave(const WalkEntry& folder) override {
      ReadAheadRecorder::Leave(folder);
      if (folder.depth == 1 && folder.name == "level") topSize = folder.sizeBytes;
    }
    int fileDepth = 0;
    int descriptors = 0;
    int64_t topSize = 0;
  };
  std::vector<std::string> plainCalls;
  const int before = OpenDescriptors();
  for (const int threads : {0, 2}) {
    SCOPED_TRACE(threads);
    Deepest visitor(std::filesystem::canonical(fixture.path()).string(), threads == 0 ? 0 : kLevels);
    const WalkResult result =
        WalkFolder(root.get(), {.threads = threads, .readEntries = visitor.Reads()}, visitor);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(visitor.fileDepth, kLevels + 1);
    EXPECT_EQ(visitor.topSize, 7 + kLevels - 1);
    const size_t bound = threads == 0 ? kWalkHeldFolders : kWalkOpenAhead + 2 * (threads + 1);
    EXPECT_LT(visitor.descriptors - before, static_cast<int>(bound) + 8);
    EXPECT_EQ(OpenDescriptors(), before);
    if (threads == 0) {
      plainCalls = visitor.calls;
    } else {
      EXPECT_EQ(visitor.calls, plainCalls);
    }
  }
}

// A walk that ends in a throw, of its visitor or of examineFile on any of its threads, throws
// it to the caller and leaves nothing behind: no folder it opened, nothing it read ahead.
TEST(FolderWalkerFailureTest, AThrowEndsTheWalkAndLeavesNothingBehind) {
  FixtureFolder fixture;
  for (int i = 0; i < 1600; ++i) fixture.File("d" + std::to_string(i % 40) + "/e" + std::to_string(i) + "/f", 1);
  for (int i = 0; i < 3000; ++i) fixture.File("long/g" + std::to_string(i), 1);
  FileDescriptor root = OpenFolderAt(AT_FDCWD, fixture.path().c_str());
  struct Thrown {};
  class Throwing : public WalkVisitor {
   public:
    explicit Throwing(int after) : left_(after) {}
    void Visit(const WalkEntry&) override {
      if (left_ > 0 && --left_ == 0) throw Thrown{};
    }

   private:
    int left_;
  };
  const int before = OpenDescriptors();
  for (const int threads : {0, 4}) {
    for (const bool byVisitor : {true, false}) {
      for (const int after : {1, 700, 2500}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, " + (byVisitor ? "visitor" : "examineFile") +
                     " throws at call " + std::to_string(after));
        Throwing visitor(byVisitor ? after : 0);
        WalkOptions options{.kinds = kWalkFiles | kWalkFolders, .threads = threads, .readAheadItems = 500};
        auto examined = std::make_shared<std::atomic<int>>(0);
        if (!byVisitor) {
          options.examineFile = [examined, after](std::string_view) {
            if (++*examined == after) throw Thrown{};
            return true;
          };
        }
        EXPECT_THROW(WalkFolder(root.get(), options, visitor), Thrown);
        EXPECT_EQ(OpenDescriptors(), before);
#if defined(__SANITIZE_ADDRESS__)
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the walk left allocations behind";
#endif
      }
    }
  }
}

TEST(FolderWalkerSizeTest, FolderSizesSaturateInsteadOfWrapping) {
  FixtureFolder fixture;
  // Sparse files: their lengths cost no space, where the file system allows such lengths.
  constexpr off_t kHuge = off_t{1} << 62;
  try {
    for (const char* name : {"a", "b", "c"}) fixture.File(std::string("big/") + name, kHuge);
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "files of 4 EiB cannot be made here";
  }
  FileDescriptor root = OpenFolderAt(AT_FDCWD, fixture.path().c_str());
  Recorder recorder;
  WalkFolder(root.get(), {.order = WalkOrder::kPostOrder}, recorder);
  EXPECT_EQ(recorder.leaveSizes["big"], std::numeric_limits<int64_t>::max());
}

// A bind mount inside the tree, in a child with a mount namespace of its own (a process
// with threads cannot take one).
TEST_F(FolderWalkerTest, MountsAreCrossedOnlyWhenAskedAndNothingIsVisitedTwice) {
  fixture_.Folder("mnt");
  constexpr int kSkipped = 77;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount((fixture_ / "sub").c_str(), (fixture_ / "mnt").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      _exit(kSkipped);
    }
    // A folder opened before sees the mounts of the namespace it was opened in.
    root_ = OpenFolderAt(AT_FDCWD, fixture_.path().c_str());
    Recorder kept;
    Walk({.kinds = kWalkEverything}, kept);
    if (kept.kinds["mnt"] != 'm' || kept.kinds.count("mnt/b.bin") != 0) _exit(1);
    Recorder crossed;
    Walk({.crossMounts = true}, crossed);
    // sub and mnt are one folder: its files are visited once, under whichever name came first.
    if (crossed.kinds.count("sub/b.bin") + crossed.kinds.count("mnt/b.bin") != 1) _exit(2);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kSkipped) GTEST_SKIP() << "no private mount namespace with bind mounts here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a mount was entered; 2: a folder was visited twice";
}

}  // namespace
}  // namespace volmera_host::platform
