// Maps drive D onto a folder inside the fixtures' temp folder before anything reads the drive
// table (which reads the mapping once per process).
#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/native/services/junk/junk_fixture.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::filesystem::create_directories(volmera_test::MappedDriveD());
  setenv("VOLMERA_SUBST", ("D=" + volmera_test::MappedDriveD().string()).c_str(), 1);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(volmera_test::JunkRoot(), ignored);
  return result;
}
