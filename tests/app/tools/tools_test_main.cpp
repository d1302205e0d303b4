// The tool tests need Qt Core only: a QCoreApplication for the event-loop scheduler, in a fixed
// time zone with daylight saving so local-time cases mean the same on every machine.
#include <ctime>

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("TZ", "Europe/Berlin");
  tzset();
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
