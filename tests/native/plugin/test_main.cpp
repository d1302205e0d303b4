// The channel tests deliver through the event loop of a QCoreApplication.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/native/plugin/test_drives.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  QCoreApplication application(qtArgc, qtArgv);
  volmera_host::testing::MakeTestDrives();
  const int result = RUN_ALL_TESTS();
  volmera_host::testing::RemoveTestDrives();
  return result;
}
