/*
 * Checks the hex and digest helpers and DigestFile, which hashes an open descriptor up to a byte
 * limit and must find exactly the size it was told to expect. The fixture writes files into a
 * scratch folder, opens them read-only and hands every call the same reused buffer_.
 */
#include "native/services/duplicates/file_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "native/platform/linux/file_descriptor.h"
#include "tests/native/platform/fixture_folder.h"

namespace volmera_host {
namespace {

TEST(FileDigest, HexAndKnownVectors) {
  const uint8_t bytes[] = {0x00, 0x0f, 0xff, 0xa0};
  // Each byte becomes two lowercase hex digits, leading zeros kept.
  EXPECT_EQ(BytesToHex(bytes, 4), "000fffa0");
  // A fixed answer for the three bytes abc pins both DigestBytes and DigestToHex.
  EXPECT_EQ(DigestToHex(DigestBytes("abc", 3)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

class FileDigestTest : public ::testing::Test {
 protected:
  std::string Make(const std::string& name, const std::string& content) {
    const std::string path = fixture_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::optional<Digest> DigestOf(const std::string& path, uint64_t expectedSize, uint64_t limit) {
    platform::FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // If open fails, -1 is passed on, which gives no digest as the last case shows.
    return DigestFile(fd.get(), expectedSize, limit, buffer_);
  }

  volmera_test::FixtureFolder fixture_;
  std::string buffer_;
};

TEST_F(FileDigestTest, WholeFilesAndPrefixes) {
  const std::string content(3 << 20, 'w');  // several reads long
  const std::string path = Make("big", content);
  EXPECT_EQ(DigestOf(path, content.size(), UINT64_MAX), DigestBytes(content.data(), content.size()));
  // With kPrefixHashBytes as the limit only that many leading bytes are hashed.
  EXPECT_EQ(DigestOf(path, content.size(), kPrefixHashBytes), DigestBytes(content.data(), kPrefixHashBytes));
  const std::string small = Make("small", "abc");
  // A file shorter than the limit but of its expected size is hashed whole.
  EXPECT_EQ(DigestOf(small, 3, kPrefixHashBytes), DigestBytes("abc", 3));
}

TEST_F(FileDigestTest, AFileThatChangedSizeOrCannotBeReadHasNoDigest) {
  const std::string path = Make("f", std::string(10000, 'c'));
  EXPECT_FALSE(DigestOf(path, 12000, UINT64_MAX).has_value()) << "shorter than listed (truncated meanwhile)";
  EXPECT_FALSE(DigestOf(path, 8000, UINT64_MAX).has_value()) << "longer than listed (grew meanwhile)";
  // Even under a limit, a file that ends before its expected bytes gives no digest.
  EXPECT_FALSE(DigestOf(Make("tiny", "ab"), 600, kPrefixHashBytes).has_value()) << "shorter than its prefix";
  // A descriptor whose reads fail (a folder's) gives no digest of the nothing read before.
  platform::FileDescriptor folder(open(fixture_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_FALSE(DigestFile(folder.get(), 10000, UINT64_MAX, buffer_).has_value());
  EXPECT_FALSE(DigestFile(-1, 10, UINT64_MAX, buffer_).has_value());
}

}  // namespace
}  // namespace volmera_host
