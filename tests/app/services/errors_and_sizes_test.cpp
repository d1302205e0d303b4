/*
 * Checks the size and speed texts and the text forms of the AppException family and ChannelError.
 * Each byte count in the table goes through both toReadableFileSize and toTransferSpeed. They
 * share rounding, but speed stops at GB, shows a negative count as "0 B/s", and shows byte values
 * below ten with one decimal.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "app/core/errors/app_exception.h"
#include "app/core/errors/channel_error.h"
#include "app/core/extensions/file_size_extension.h"

namespace volmera {
namespace {

// These are binary units: each "KB" in the expected texts means 1024 bytes.
constexpr int64_t KiB = 1024;
constexpr int64_t MiB = KiB * 1024;
constexpr int64_t GiB = MiB * 1024;
constexpr int64_t TiB = GiB * 1024;
constexpr int64_t PiB = TiB * 1024;

struct SizeCase {
  int64_t bytes;
  const char* size;
  const char* speed;
};

TEST(FileSizeTextTest, SizesAndSpeeds) {
  // Values below ten in their unit get one decimal and larger ones are rounded to whole numbers,
  // with halves rounding up: 1280/1024 = 1.25 gives "1.3", and 10752/1024 = 10.5 gives "11".
  // Speeds never go past GB, so 5 TiB gives 5120 GB/s. The largest int64 is just under 8192 PB.
  const SizeCase cases[] = {
      {-1, "\u2014", "0 B/s"},
      {0, "0 B", "0 B/s"},
      {1, "1 B", "1.0 B/s"},
      {5, "5 B", "5.0 B/s"},
      {1023, "1023 B", "1023 B/s"},
      {1024, "1.0 KB", "1.0 KB/s"},
      {1280, "1.3 KB", "1.3 KB/s"},  // 1.25 exactly: the half rounds up
      {1536, "1.5 KB", "1.5 KB/s"},
      {10239, "10.0 KB", "10.0 KB/s"},  // 9.999 is below 10, so one decimal
      {10240, "10 KB", "10 KB/s"},
      {10752, "11 KB", "11 KB/s"},  // 10.5 exactly
      {12800, "13 KB", "13 KB/s"},  // 12.5 exactly
      {MiB - 1, "1024 KB", "1024 KB/s"},
      {MiB, "1.0 MB", "1.0 MB/s"},
      {GiB - 1, "1024 MB", "1024 MB/s"},
      {GiB, "1.0 GB", "1.0 GB/s"},
      {5 * TiB, "5.0 TB", "5120 GB/s"},
      {PiB - 1, "1024 TB", "1048576 GB/s"},
      {PiB, "1.0 PB", "1048576 GB/s"},
      {std::numeric_limits<int64_t>::max(), "8192 PB", "8589934592 GB/s"},
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(toReadableFileSize(c.bytes).toStdString(), c.size) << c.bytes;
    EXPECT_EQ(toTransferSpeed(c.bytes).toStdString(), c.speed) << c.bytes;
  }
}

TEST(AppExceptionTest, TextFormNamesTheCauseOrNull) {
  // With no cause, the text ends "(caused by: null)", and what() returns the same text as
  // toString().
  const AppException plain("Something failed.");
  EXPECT_EQ(plain.toString(), "AppException: Something failed. (caused by: null)");
  EXPECT_STREQ(plain.what(), plain.toString().c_str());

  const ScanException scan("Failed to search files.",
                           std::make_exception_ptr(ChannelError("SEARCH_ERROR", "Search failed.")));
  EXPECT_EQ(scan.message(), "Failed to search files.");
  EXPECT_EQ(scan.toString(),
            "AppException: Failed to search files. (caused by: ChannelError(SEARCH_ERROR, Search failed., null))");

  // Subclasses keep the base's prefix and can still be told apart by type.
  const AppException& asBase = FileOperationException("Failed to launch uninstaller.");
  EXPECT_EQ(asBase.toString(), "AppException: Failed to launch uninstaller. (caused by: null)");
  EXPECT_NE(dynamic_cast<const FileOperationException*>(&asBase), nullptr);
  EXPECT_EQ(dynamic_cast<const NativePluginException*>(&asBase), nullptr);
}

TEST(ChannelErrorTest, DescribesDetails) {
  // The details map is printed in braces in the order given, and the list in brackets; an int and
  // an int64 print alike.
  const ChannelError error("SCAN_ERROR", "Failed.",
                           engine::EncodableMap{{"path", "C:\\x"}, {"codes", engine::EncodableList{1, int64_t{2}}}});
  EXPECT_STREQ(error.what(), "ChannelError(SCAN_ERROR, Failed., {path: C:\\x, codes: [1, 2]})");
}

}  // namespace
}  // namespace volmera
