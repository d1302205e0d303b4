// A big folder's list filtered a slice at a time gives what one walk over the folder gives, and
// a query that meets another tree between two slices starts again on it.
#include "app/features/storage/sliced_folder_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace volmera {
namespace {

// C:\wide with `files` files (sizes that repeat, so that ties are met) and ten folders, and
// one file that was removed again.
void fill(ScanTree& tree, int files, int64_t sizeOffset = 0) {
  tree.add(ScanEntry{.path = "C:\\", .name = "C:\\", .sizeBytes = 1, .isDirectory = true});
  for (int i = 0; i < files; ++i) {
    const std::string name = "item-" + std::to_string(i) + (i % 3 == 0 ? ".mkv" : ".txt");
    tree.add(ScanEntry{.path = "C:\\wide\\" + name, .name = name, .sizeBytes = sizeOffset + 1 + (i * 37) % 101,
                       .extension = i % 3 == 0 ? "mkv" : "txt"});
  }
  for (int i = 0; i < 10; ++i) {
    const std::string name = "folder-" + std::to_string(i);
    tree.add(ScanEntry{.path = "C:\\wide\\" + name, .name = name, .sizeBytes = sizeOffset + 50 + i, .isDirectory = true});
  }
  tree.add(ScanEntry{.path = "C:\\wide", .name = "wide", .sizeBytes = 1, .isDirectory = true});
  tree.remove("C:\\wide\\item-7.txt", false);
}

std::vector<std::string> pathsOf(const FolderItems& items) {
  std::vector<std::string> paths;
  for (const FileNode& node : items.largest) paths.push_back(node.path.toStdString() + " " + std::to_string(node.sizeBytes));
  return paths;
}

TEST(SlicedFolderQuery, GivesWhatOneWalkGivesWhateverTheSlices) {
  ScanTree tree;
  fill(tree, 500);
  const struct {
    const char* name;
    ChildFilter keep;
  } filters[] = {
      {"everything", {}},
      {"names with a 7", [](const TreeChild& c) { return c.name.find('7') != std::string_view::npos; }},
      {"videos", [](const TreeChild& c) { return c.extension == "mkv"; }},
      {"folders", [](const TreeChild& c) { return c.isDirectory; }},
      {"nothing", [](const TreeChild&) { return false; }},
  };
  for (const auto& filter : filters) {
    const FolderItems whole = tree.largestChildren("C:\\wide", 100, filter.keep);
    for (size_t budget : {size_t{1}, size_t{7}, size_t{100000}}) {
      SCOPED_TRACE(std::string(filter.name) + ", slices of " + std::to_string(budget));
      SlicedFolderQuery query("C:\\wide", 100, filter.keep);
      std::optional<FolderItems> items;
      int slices = 0;
      while (!(items = query.step(tree, budget)) && slices < 100000) ++slices;
      ASSERT_TRUE(items.has_value());
      EXPECT_EQ(items->count, whole.count);
      EXPECT_EQ(items->totalBytes, whole.totalBytes);
      // Of equal sizes either may come first: compared as sets of path and size.
      std::vector<std::string> got = pathsOf(*items), expected = pathsOf(whole);
      std::sort(got.begin(), got.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(got, expected);
      if (budget == 1) {
        EXPECT_GT(slices, 400) << "one item a slice";
      }
    }
  }
}

TEST(SlicedFolderQuery, StartsAgainOnAnotherTree) {
  ScanTree first;
  fill(first, 300);
  SlicedFolderQuery query("C:\\wide", 5, {});
  EXPECT_FALSE(query.step(first, 100).has_value());
  // The tree of the next scan, under the same name, other sizes; then the same tree cleared.
  ScanTree second;
  fill(second, 40, 1000);
  std::optional<FolderItems> items;
  while (!(items = query.step(second, 100))) {
  }
  EXPECT_EQ(items->count, 49);
  EXPECT_EQ(pathsOf(*items), pathsOf(second.largestChildren("C:\\wide", 5)));
  EXPECT_FALSE(query.step(second, 10).has_value()) << "a finished query begins again";
  second.clear();
  fill(second, 20, 5000);
  while (!(items = query.step(second, 3))) {
  }
  EXPECT_EQ(items->count, 29);
  EXPECT_EQ(pathsOf(*items), pathsOf(second.largestChildren("C:\\wide", 5)));
}

}  // namespace
}  // namespace volmera
