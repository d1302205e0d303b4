#include "native/services/scanner/hard_link_table.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace volmera_host {
namespace {

// Many files of two and three names, their later names met in a shuffled order while new
// files keep arriving: each file's first name counts and no other, and a file whose names
// have all been met leaves the table, whatever has been moved about inside it meanwhile.
TEST(HardLinkTable, CountsTheFirstNameOnlyAndForgetsAFileOnceAllItsNamesAreMet) {
  HardLinkTable table;
  EXPECT_TRUE(table.FirstName(1, 7, 1));
  EXPECT_TRUE(table.FirstName(1, 7, 1));  // a file of one name never enters it
  EXPECT_EQ(table.size(), 0u);

  struct Later {
    dev_t device;
    ino_t inode;
  };
  std::vector<Later> later;
  std::mt19937 random(7);
  constexpr ino_t kFiles = 20000;
  for (ino_t inode = 1; inode <= kFiles; ++inode) {
    // Two devices with the same inodes, neighbours in runs, as file systems hand them out.
    const dev_t device = inode % 2 ? 3 : 4;
    const uint32_t links = inode % 3 ? 2 : 3;
    ASSERT_TRUE(table.FirstName(device, inode, links)) << inode;
    for (uint32_t i = 1; i < links; ++i) later.push_back({device, inode});
  }
  EXPECT_EQ(table.size(), static_cast<size_t>(kFiles));
  std::shuffle(later.begin(), later.end(), random);
  for (const Later& name : later) ASSERT_FALSE(table.FirstName(name.device, name.inode, 2)) << name.inode;
  EXPECT_EQ(table.size(), 0u);
  EXPECT_GE(table.peakBytes(), kFiles * 16u);  // at least a slot for each file it held

  // Met again once forgotten, a file counts again: the scan only forgets what it has met whole.
  EXPECT_TRUE(table.FirstName(3, 1, 2));
  EXPECT_FALSE(table.FirstName(3, 1, 2));
}

// A count the walk cut short at 65,535 may hide more names: such a file stays for good.
TEST(HardLinkTable, AFileWithTooManyNamesToCountStays) {
  HardLinkTable table;
  ASSERT_TRUE(table.FirstName(1, 9, 65535));
  for (int i = 0; i < 70000; ++i) ASSERT_FALSE(table.FirstName(1, 9, 65535)) << i;
  EXPECT_EQ(table.size(), 1u);
}

}  // namespace
}  // namespace volmera_host
