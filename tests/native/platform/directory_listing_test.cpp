/*
 * A root-only test: inside a private mount namespace, it bind-mounts an outside file and folder
 * over two items of a fixture drive. It then lists the drive's root through DirectoryListing and
 * checks that both mount points come back skipped while the plain file stays a file. Each item's
 * kind becomes text so the whole listing is compared as one string.
 */
#include "native/platform/directory_listing.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <map>

#include <gtest/gtest.h>

#include "tests/native/platform/fixture_folder.h"
#include "tests/native/support/child_process.h"

namespace volmera_host::platform {
namespace {

// The switch has no default, so "?" covers any value outside the three named kinds.
std::string KindName(ItemKind kind) {
  switch (kind) {
    case ItemKind::kFile: return "file";
    case ItemKind::kFolder: return "folder";
    case ItemKind::kSkipped: return "skipped";
  }
  return "?";
}

// A mount point is never sized or entered, whether a folder or a file is mounted there.
TEST(DirectoryListing, MountPointsOfFoldersAndFilesAreSkipped) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  volmera_test::FixtureFolder fixture;
  const std::string root = fixture.Folder("drive");
  fixture.File("drive/plain", 3);
  fixture.File("drive/bound-file", 5);
  fixture.File("outside/file", 7);
  fixture.Folder("drive/bound-folder");
  fixture.Folder("outside/folder");

  // The lambda reports each failure as text, since its returned string is the only result the test
  // sees.
  const std::string result = volmera_test::RunWithPrivateMounts([&] {
    if (mount((fixture / "outside/file").c_str(), (root + "/bound-file").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount((fixture / "outside/folder").c_str(), (root + "/bound-folder").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return std::string("cannot bind");
    }
    struct stat info {};
    if (stat(root.c_str(), &info) != 0) return std::string("no root");
    Drive drive{.root = root, .device = info.st_dev};
    std::optional<DirectoryListing> listing = DirectoryListing::OpenRoot(drive);
    if (!listing) return std::string("cannot open the root");
    // The std::map sorts by name, so the text does not depend on the order Next returns items.
    std::map<std::string, std::string> kinds;
    for (ListedItem item; listing->Next(item);) kinds[std::string(item.name)] = KindName(item.kind);
    std::string text;
    for (const auto& [name, kind] : kinds) text += name + "=" + kind + " ";
    return text;
  });
  // Skips, rather than fails, where the child gets no mount namespace of its own.
  if (result == volmera_test::kNoMountNamespace) GTEST_SKIP() << result;
  EXPECT_EQ(result, "bound-file=skipped bound-folder=skipped plain=file ");
}

}  // namespace
}  // namespace volmera_host::platform
