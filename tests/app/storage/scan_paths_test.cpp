#include "app/features/storage/scan_paths.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace volmera::scan_paths {
namespace {

struct PathCase {
  const char* path;
  const char* key;
  const char* parent;
};

// Shown with "/" for "\": test listings read a backslash as an escape.
void PrintTo(const PathCase& c, std::ostream* os) {
  std::string shown = c.path;
  std::replace(shown.begin(), shown.end(), '\\', '/');
  *os << shown;
}

class PathRules : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathRules, KeyAndParent) {
  const PathCase& c = GetParam();
  EXPECT_EQ(normalizeKey(c.path), c.key) << c.path;
  EXPECT_EQ(parentPath(c.path), c.parent) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    ScanPaths, PathRules,
    ::testing::Values(
        PathCase{"C:\\Users\\Bob", "c:\\Users\\Bob", "C:\\Users"},
        PathCase{"C:\\Users", "c:\\Users", "C:\\"},
        PathCase{"C:\\Users\\", "c:\\Users", "C:\\"},
        PathCase{"c:\\users", "c:\\users", "c:\\"},
        // Only the drive letter folds: names that differ in case are different files here.
        PathCase{"C:\\WINDOWS\\a.TXT", "c:\\WINDOWS\\a.TXT", "C:\\WINDOWS"},
        PathCase{"C:\\", "c:\\", "C:\\"},  // a drive root is its own parent
        PathCase{"\\share", "\\share", "\\"},
        PathCase{"\\", "\\", "\\"},
        PathCase{"abc", "abc", ""},
        PathCase{"x\\y", "x\\y", "x"},
        PathCase{"ab\\", "ab\\", "ab"},       // 3 characters: the "\" stays
        PathCase{"abc\\", "abc", ""},
        PathCase{"\xC3\xA9" "a\\", "\xC3\xA9" "a\\", "\xC3\xA9" "a"},  // 3 characters in 4 bytes
        PathCase{"\xC3\xA9" "ab\\", "\xC3\xA9" "ab", ""}));

TEST(ScanPaths, RootKeyIsTheLowerCaseLetter) {
  EXPECT_EQ(rootKey("D"), "d:\\");
  EXPECT_EQ(rootKey(""), "c:\\");
}

}  // namespace
}  // namespace volmera::scan_paths
