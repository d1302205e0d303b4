// The folder picker shows a real dialog, which needs an application on the main thread
// (offscreen in the test environment).
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  return RUN_ALL_TESTS();
}
