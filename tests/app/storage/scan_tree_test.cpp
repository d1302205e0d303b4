#include "app/features/storage/scan_tree.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "app/features/storage/scan_paths.h"

namespace volmera {
namespace {

// The tree's contract written the plain way: a map from each folder key to its children by
// key, and the largest files by key. The lean tree must answer every question the same.
class ReferenceTree {
 public:
  struct Item {
    std::string path, name, extension;
    int64_t size = 0;
    bool isDirectory = false;
    std::optional<int64_t> msecs;
  };

  void add(const ScanEntry& e) {
    if (e.path.empty()) return;
    Item item{std::string(e.path), std::string(e.name), e.isDirectory ? "" : std::string(e.extension),
              e.sizeBytes, e.isDirectory, e.modifiedMsecs};
    const std::string key = scan_paths::normalizeKey(e.path);
    const std::string parentKey = scan_paths::normalizeKey(scan_paths::parentPath(e.path));
    if (!parentKey.empty()) children_[parentKey][key] = item;
    // A file smaller than every one the last trim kept has enough larger ones to be left out.
    if (!e.isDirectory && e.sizeBytes > 0 && (e.sizeBytes >= floor_ || largest_.contains(key))) largest_[key] = item;
  }

  std::vector<Item> childrenOf(std::string_view path) const {
    std::vector<Item> out;
    auto it = children_.find(scan_paths::normalizeKey(path));
    if (it == children_.end()) return out;
    for (const auto& [key, item] : it->second) {
      if (item.size > 0) out.push_back(item);
    }
    return out;
  }

  void remove(std::string_view path, bool isDirectory) {
    const std::string key = scan_paths::normalizeKey(path);
    const std::string parentKey = scan_paths::normalizeKey(scan_paths::parentPath(path));
    int64_t removed = 0;
    if (auto it = children_.find(parentKey); it != children_.end()) {
      if (auto item = it->second.find(key); item != it->second.end()) {
        removed = std::max<int64_t>(0, item->second.size);
        it->second.erase(item);
      }
    }
    // Its size leaves every folder above it that has an entry of its own.
    for (std::string at(scan_paths::parentPath(path)); removed > 0;) {
      const std::string above(scan_paths::parentPath(at));
      if (above.empty() || scan_paths::normalizeKey(above) == scan_paths::normalizeKey(at)) break;
      if (auto it = children_.find(scan_paths::normalizeKey(above)); it != children_.end()) {
        if (auto item = it->second.find(scan_paths::normalizeKey(at)); item != it->second.end()) {
          item->second.size = std::max<int64_t>(0, item->second.size - removed);
        }
      }
      at = above;
    }
    largest_.erase(key);
    floor_ = 0;
    if (!isDirectory) return;
    const std::string prefix = key.back() == '\\' ? key : key + "\\";
    std::erase_if(children_, [&](const auto& e) { return e.first == key || e.first.starts_with(prefix); });
    std::erase_if(largest_, [&](const auto& e) { return e.first.starts_with(prefix); });
  }

  void keepLargest(size_t keep) {
    std::vector<std::pair<std::string, Item>> all(largest_.begin(), largest_.end());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second.size > b.second.size; });
    if (all.size() <= keep) return;
    all.resize(keep);
    floor_ = all.empty() ? std::numeric_limits<int64_t>::max() : all.back().second.size;
    largest_ = std::map<std::string, Item>(all.begin(), all.end());
  }

  std::vector<Item> largest(size_t limit) const {
    std::vector<Item> out;
    for (const auto& [key, item] : largest_) out.push_back(item);
    std::sort(out.begin(), out.end(), [](const Item& a, const Item& b) { return a.size > b.size; });
    if (out.size() > limit) out.resize(limit);
    return out;
  }

  size_t largestCount() const { return largest_.size(); }

 private:
  std::map<std::string, std::map<std::string, Item>> children_;
  std::map<std::string, Item> largest_;
  int64_t floor_ = 0;
};

void expectSame(std::vector<ReferenceTree::Item> expected, std::vector<FileNode> actual, const std::string& what) {
  auto byPath = [](const auto& a, const auto& b) { return a.path < b.path; };
  std::sort(expected.begin(), expected.end(), byPath);
  std::sort(actual.begin(), actual.end(), [](const FileNode& a, const FileNode& b) {
    return a.path.toStdString() < b.path.toStdString();
  });
  ASSERT_EQ(expected.size(), actual.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& e = expected[i];
    const FileNode& a = actual[i];
    EXPECT_EQ(a.path.toStdString(), e.path) << what;
    EXPECT_EQ(a.name.toStdString(), e.name) << what << " " << e.path;
    EXPECT_EQ(a.sizeBytes, e.size) << what << " " << e.path;
    EXPECT_EQ(a.isDirectory, e.isDirectory) << what << " " << e.path;
    EXPECT_EQ(a.extension.toStdString(), e.extension) << what << " " << e.path;
    EXPECT_EQ(a.modifiedTime.has_value(), e.msecs.has_value()) << what << " " << e.path;
    if (a.modifiedTime && e.msecs) {
      EXPECT_EQ(a.modifiedTime->toMSecsSinceEpoch(), *e.msecs) << what;
    }
  }
}

void expectSortedLargestFirst(const std::vector<FileNode>& nodes) {
  EXPECT_TRUE(std::is_sorted(nodes.begin(), nodes.end(),
                             [](const FileNode& a, const FileNode& b) { return a.sizeBytes > b.sizeBytes; }));
}

// What a view asks for: the few largest of the children that pass a filter, with the count and
// total of all that pass. The filter sees the entry's name, its path's last component and kind.
void expectLargestChildren(const ScanTree& tree, std::vector<ReferenceTree::Item> children, const std::string& folder,
                           const std::string& round) {
  auto startsWithR = [](std::string_view text) { return !text.empty() && (text[0] == 'r' || text[0] == 'R'); };
  const struct {
    const char* name;
    std::function<bool(const ReferenceTree::Item&)> expected;
    ChildFilter keep;
  } filters[] = {
      {"everything", [](const auto&) { return true; }, {}},
      {"names with r", [&](const auto& i) { return startsWithR(i.name); },
       [&](const TreeChild& c) { return startsWithR(c.name); }},
      {"files with a pdf component", [](const auto& i) {
         return !i.isDirectory && i.path.substr(i.path.rfind('\\') + 1).find(".pdf") != std::string::npos;
       },
       [](const TreeChild& c) { return !c.isDirectory && c.component.find(".pdf") != std::string_view::npos; }},
  };
  std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return a.size > b.size; });
  for (const auto& f : filters) {
    for (size_t limit : {size_t{0}, size_t{3}, size_t{1000}}) {
      std::vector<ReferenceTree::Item> kept;
      int64_t total = 0;
      for (const auto& child : children) {
        if (!f.expected(child)) continue;
        kept.push_back(child);
        total += child.size;
      }
      const FolderItems items = tree.largestChildren(folder, limit, f.keep);
      const std::string what = round + " " + f.name + " in " + folder + " up to " + std::to_string(limit);
      EXPECT_EQ(items.count, static_cast<int64_t>(kept.size())) << what;
      EXPECT_EQ(items.totalBytes, total) << what;
      expectSortedLargestFirst(items.largest);
      if (kept.size() > limit) kept.resize(limit);
      expectSame(kept, items.largest, what);
    }
  }
}

// A random drive as the scanner streams it: post-order, folders after their contents, with
// the oddities the stream can hold: names that differ only in case, a path sent twice, an
// unreadable folder (twice, first with size 0), a trailing separator, a lower-case letter,
// entries outside the drive.
class StreamBuilder {
 public:
  explicit StreamBuilder(uint32_t seed) : random_(seed) {}

  std::vector<ReferenceTree::Item> build(size_t targetFiles) {
    target_ = targetFiles;
    folder("C:\\", 0);
    entries_.push_back({"\\share", "share", "", nextSize(), false, std::nullopt});
    entries_.push_back({"abc", "abc", "", nextSize(), false, 5000});
    if (random_() % 2) entries_.push_back({"C:\\", "", "", 0, true, std::nullopt});  // unreadable root
    return entries_;
  }

  std::set<std::string> folders;

 private:
  int64_t nextSize() {
    ++counter_;
    return (random_() % 5 == 0) ? 0 : static_cast<int64_t>(random_() % 1000) * 100000 + counter_;
  }

  std::string child(const std::string& parent, const std::string& name) {
    return parent.back() == '\\' ? parent + name : parent + "\\" + name;
  }

  int64_t folder(const std::string& path, int depth) {
    folders.insert(path);
    static const char* kNames[] = {"a", "A", "b", "Report.PDF", "report.pdf", "x.TXT", "movie.mkv", "\xC3\xA9t\xC3\xA9"};
    int64_t total = 0;
    const int items = 1 + static_cast<int>(random_() % 6);
    for (int i = 0; i < items && files_ < target_; ++i) {
      std::string name = std::string(kNames[random_() % 8]) + (random_() % 3 ? std::to_string(random_() % 4) : "");
      const std::string p = child(path, name);
      if (depth < 4 && random_() % 3 == 0) {
        if (random_() % 8 == 0) {
          // Unreadable: the failed listing's entry, then the parent's ordinary entry.
          entries_.push_back({p, name, "", 0, true, std::nullopt});
          entries_.push_back({p, name, "", 0, true, 1000});
          folders.insert(p);
          continue;
        }
        const int64_t size = folder(p, depth + 1);
        total += size;
        const bool trailing = random_() % 10 == 0;
        entries_.push_back({trailing ? p + "\\" : p, name, "", size, true, 2000 + counter_});
      } else {
        const int64_t size = nextSize();
        total += size;
        ++files_;
        const size_t dot = name.rfind('.');
        std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return std::tolower(c); });
        std::string sent = p;
        if (random_() % 10 == 0) sent[0] = 'c';
        entries_.push_back({sent, name, ext, size, false, 3000 + counter_});
        if (random_() % 15 == 0) entries_.push_back({sent, name, ext, nextSize(), false, 4000});  // sent twice
      }
    }
    return total;
  }

  std::mt19937 random_;
  std::vector<ReferenceTree::Item> entries_;
  size_t target_ = 0;
  size_t files_ = 0;
  int64_t counter_ = 0;
};

ScanEntry entryOf(const ReferenceTree::Item& item) {
  return ScanEntry{item.path, item.name, item.size, item.isDirectory, item.extension, item.msecs};
}

std::vector<std::string> queriesFor(const std::set<std::string>& folders) {
  std::vector<std::string> queries;
  for (const std::string& f : folders) {
    queries.push_back(f);
    std::string lower = f;
    lower[0] = 'c';
    queries.push_back(lower);
    if (f.size() > 3) queries.push_back(f + "\\");
  }
  queries.push_back("\\");
  queries.push_back("C:\\nowhere");
  return queries;
}

TEST(ScanTree, AnswersLikeTheFolderMapsOnRandomDrives) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    StreamBuilder builder(seed);
    const auto stream = builder.build(seed == 40 ? 6000 : 300);
    ScanTree tree;
    ReferenceTree reference;
    size_t inBatch = 0;
    for (const auto& item : stream) {
      tree.add(entryOf(item));
      reference.add(entryOf(item));
      if (++inBatch == 1000) {  // the controller trims once per batch
        inBatch = 0;
        if (tree.largestFileCount() > 2000) tree.keepLargestFiles(1000);
        if (reference.largestCount() > 2000) reference.keepLargest(1000);
      }
    }
    const std::string round = "seed " + std::to_string(seed);
    const auto queries = queriesFor(builder.folders);
    for (const std::string& q : queries) {
      const auto children = tree.childrenOf(q);
      expectSortedLargestFirst(children);
      expectSame(reference.childrenOf(q), children, round + " children of " + q);
      expectLargestChildren(tree, reference.childrenOf(q), q, round);
    }
    EXPECT_EQ(tree.largestFileCount(), reference.largestCount()) << round;
    expectSame(reference.largest(500), tree.largestFiles(500), round + " largest");

    // Remove a few folders and files, then everything must still agree.
    std::mt19937 random(seed);
    for (int i = 0; i < 5 && !stream.empty(); ++i) {
      const auto& victim = stream[random() % stream.size()];
      tree.remove(victim.path, victim.isDirectory);
      reference.remove(victim.path, victim.isDirectory);
    }
    for (const std::string& q : queries) {
      expectSame(reference.childrenOf(q), tree.childrenOf(q), round + " after removal, children of " + q);
    }
    expectSame(reference.largest(500), tree.largestFiles(500), round + " largest after removal");
  }
}

// The index grows while entries stream in, and takes the nodes before it over a few at a time: an
// entry sent again meanwhile replaces the one stored, wherever the index holds it.
TEST(ScanTree, EntriesSentAgainWhileTheIndexGrowsReplaceTheirNodes) {
  ScanTree tree;
  constexpr int kFiles = 20'000;
  const auto path = [](int i) { return "C:\\d\\f" + std::to_string(i); };
  for (int i = 0; i < kFiles; ++i) {
    const std::string added = path(i);
    tree.add(ScanEntry{.path = added, .name = added.substr(5), .sizeBytes = 1});
    const std::string again = path(i / 2);
    tree.add(ScanEntry{.path = again, .name = again.substr(5), .sizeBytes = 2 + i / 2});
  }
  const std::vector<FileNode> children = tree.childrenOf("C:\\d");
  ASSERT_EQ(children.size(), static_cast<size_t>(kFiles));
  std::set<std::string> paths;
  for (const FileNode& child : children) {
    paths.insert(child.path.toStdString());
    const int i = std::stoi(child.path.toStdString().substr(6));
    EXPECT_EQ(child.sizeBytes, i < kFiles / 2 ? 2 + i : 1) << child.path.toStdString();
  }
  EXPECT_EQ(paths.size(), static_cast<size_t>(kFiles));
}

// The index holds every node below a top-level one exactly once, also while it moves its slots
// over after growing, and it grows only when three quarters of its slots are taken: it stays at
// least three eighths full once past its first size.
TEST(ScanTree, TheIndexCountsEachEntryOnceHoweverOftenItGrows) {
  ScanTree tree;
  constexpr int kFiles = 300'000;  // the index grows nine times
  size_t growths = 0;
  size_t lastSlotCount = tree.indexFigures().slotCount;
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = "C:\\d" + std::to_string(i % 7) + "\\f" + std::to_string(i);
    tree.add(ScanEntry{.path = path, .name = path.substr(path.rfind('\\') + 1), .sizeBytes = 1});
    const ScanTree::IndexFigures figures = tree.indexFigures();
    // Each file, its folder (one of seven) once; C:\ is top-level and not indexed.
    ASSERT_EQ(figures.entries, tree.nodeCount() - 1) << "after " << i + 1 << " files";
    if (figures.slotCount != lastSlotCount) ++growths;
    lastSlotCount = figures.slotCount;
    if (growths > 0) {
      ASSERT_GE(figures.entries * 8, figures.slotCount * 3) << "after " << i + 1 << " files";
    }
  }
  EXPECT_GE(growths, 8u);
  EXPECT_EQ(tree.nodeCount(), static_cast<size_t>(kFiles) + 8);
}

// A folder of hundreds of thousands of files grows the index several times over. No run of a
// few hundred additions (a slice of the intake holds thousands) may make, clear or give back a
// whole index: together they take at most the blocks they fill themselves (of nodes, of names,
// of index slots), however large the tree, and what was sent again while the index moved over
// is still found.
TEST(ScanTree, NoRunOfAdditionsGrowsTheTreeByMoreThanItsOwnBlocks) {
  ScanTree tree;
  constexpr int kFiles = 400'000;  // the index passes a million slots
  constexpr size_t kRun = 256;
  const auto path = [](int i) { return "C:\\wide\\item-" + std::to_string(i) + ".json"; };
  std::deque<size_t> recent{tree.memoryBytes()};  // after each of the last kRun additions
  size_t largestRunGrowth = 0;
  const auto measure = [&] {
    const size_t now = tree.memoryBytes();
    largestRunGrowth = std::max(largestRunGrowth, now > recent.front() ? now - recent.front() : 0);
    recent.push_back(now);
    if (recent.size() > kRun) recent.pop_front();
  };
  for (int i = 0; i < kFiles; ++i) {
    const std::string added = path(i);
    tree.add(ScanEntry{.path = added, .name = added.substr(8), .sizeBytes = 1, .extension = "json"});
    measure();
    const std::string again = path(i / 2);
    tree.add(ScanEntry{.path = again, .name = again.substr(8), .sizeBytes = 2 + i / 2, .extension = "json"});
    measure();
  }
  // A megabyte of names, a block of nodes and a few pages of slots at the most.
  EXPECT_LE(largestRunGrowth, size_t{2} << 20);
  EXPECT_EQ(tree.nodeCount(), static_cast<size_t>(kFiles) + 2) << "every path once, with C:\\ and C:\\wide";
  const FolderItems items = tree.largestChildren("C:\\wide", 3);
  EXPECT_EQ(items.count, kFiles);
  ASSERT_EQ(items.largest.size(), 3u);
  EXPECT_EQ(items.largest[0].path.toStdString(), path(kFiles / 2 - 1));
  EXPECT_EQ(items.largest[0].sizeBytes, 2 + kFiles / 2 - 1);
}

// A node keeps its time as 32 bits of whole seconds, its extension as 16 bits of an interned id
// and its name's length in the arena, before the name: whatever does not fit there is kept
// beside it, and every value comes back as sent, also when an entry sent again changes which.
TEST(ScanTree, TimesExtensionsAndNamesBeyondTheNodesOwnFieldsComeBackAsSent) {
  const struct {
    const char* name;
    std::optional<int64_t> msecs;
  } times[] = {
      {"none", std::nullopt},
      {"1970", 0},
      {"whole seconds", 1'700'000'000'000},
      {"milliseconds", 1'700'000'000'123},
      {"before 1970", -86'400'000},
      {"after 2038", 4'102'444'800'000},
      {"the least 32-bit second", int64_t{std::numeric_limits<int32_t>::min()} * 1000},
      {"the greatest 32-bit second", int64_t{std::numeric_limits<int32_t>::max()} * 1000},
  };
  ScanTree tree;
  const auto only = [&](const std::string& path) {
    const std::vector<FileNode> children = tree.childrenOf("C:\\d");
    for (const FileNode& child : children) {
      if (child.path.toStdString() == path) return child;
    }
    ADD_FAILURE() << "no " << path;
    return FileNode{};
  };
  // Each time, and then each other time for the same entry.
  for (const auto& first : times) {
    for (const auto& again : times) {
      SCOPED_TRACE(std::string(first.name) + ", then " + again.name);
      const std::string path = std::string("C:\\d\\") + first.name;
      tree.add(ScanEntry{.path = path, .name = first.name, .sizeBytes = 1, .modifiedMsecs = first.msecs});
      tree.add(ScanEntry{.path = path, .name = first.name, .sizeBytes = 2, .modifiedMsecs = again.msecs});
      const FileNode node = only(path);
      ASSERT_EQ(node.modifiedTime.has_value(), again.msecs.has_value());
      if (again.msecs) {
        EXPECT_EQ(node.modifiedTime->toMSecsSinceEpoch(), *again.msecs);
      }
    }
  }

  // Names whose length takes one, two and three bytes in the arena.
  for (const size_t length : {size_t{1}, size_t{127}, size_t{128}, size_t{16383}, size_t{16384}, size_t{60000}}) {
    const std::string name(length, static_cast<char>('a' + length % 26));
    const std::string path = "C:\\d\\" + name;
    tree.add(ScanEntry{.path = path, .name = name, .sizeBytes = 3});
    EXPECT_EQ(only(path).name.size(), static_cast<qsizetype>(length));
  }

  // More extensions than 16 bits number: those beyond come back as well as the first.
  constexpr int kExtensions = 70'000;
  for (int i = 0; i < kExtensions; ++i) {
    const std::string extension = "e" + std::to_string(i);
    const std::string name = "f." + extension;
    tree.add(ScanEntry{.path = "C:\\x\\" + name, .name = name, .sizeBytes = 10 + i, .extension = extension});
  }
  const FolderItems items = tree.largestChildren("C:\\x", kExtensions);
  ASSERT_EQ(items.count, kExtensions);
  for (const FileNode& file : items.largest) {
    EXPECT_EQ("f." + file.extension.toStdString(), file.name.toStdString());
  }
  const std::vector<FileNode> largest = tree.largestFiles(3);
  ASSERT_EQ(largest.size(), 3u);
  EXPECT_EQ(largest[0].extension.toStdString(), "e" + std::to_string(kExtensions - 1));
}

TEST(ScanTree, NamesDifferingOnlyInCaseStayApart) {
  ScanTree tree;
  tree.add({"C:\\d\\Notes.txt", "Notes.txt", 10, false, "txt", std::nullopt});
  tree.add({"C:\\d\\notes.txt", "notes.txt", 20, false, "txt", std::nullopt});
  tree.add({"C:\\d", "d", 30, true, "", std::nullopt});
  const auto children = tree.childrenOf("c:\\d");
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].path, "C:\\d\\notes.txt");
  EXPECT_EQ(children[1].path, "C:\\d\\Notes.txt");

  // Removing one folder leaves a sibling whose name merely begins the same way.
  tree.add({"C:\\d2\\x", "x", 5, false, "", std::nullopt});
  tree.add({"C:\\d2", "d2", 5, true, "", std::nullopt});
  tree.remove("C:\\d", true);
  const auto root = tree.childrenOf("C:\\");
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0].path, "C:\\d2");
  EXPECT_TRUE(tree.childrenOf("C:\\d").empty());
  EXPECT_EQ(tree.childrenOf("C:\\d2").size(), 1u);
}

// Sizes from outside may come near the end of int64_t (a huge sparse file's length): a folder's
// total stops there instead of wrapping below 0.
TEST(ScanTree, AFoldersTotalStopsAtTheLargestNumber) {
  ScanTree tree;
  constexpr int64_t kHuge = std::numeric_limits<int64_t>::max() - 1;
  tree.add({"C:\\a", "a", kHuge, false, "", {}});
  tree.add({"C:\\b", "b", kHuge, false, "", {}});
  const FolderItems items = tree.largestChildren("C:\\", 10);
  EXPECT_EQ(items.count, 2);
  EXPECT_EQ(items.totalBytes, std::numeric_limits<int64_t>::max());
}

TEST(ScanTree, ClearForgetsEverything) {
  ScanTree tree;
  tree.add({"C:\\a\\b", "b", 10, false, "", std::nullopt});
  tree.clear();
  EXPECT_TRUE(tree.childrenOf("C:\\a").empty());
  EXPECT_EQ(tree.largestFileCount(), 0u);
  tree.add({"C:\\a\\c", "c", 7, false, "", std::nullopt});
  ASSERT_EQ(tree.childrenOf("C:\\a").size(), 1u);
  EXPECT_EQ(tree.childrenOf("C:\\a")[0].name, "c");
}

}  // namespace
}  // namespace volmera
