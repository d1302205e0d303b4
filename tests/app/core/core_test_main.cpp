// The core tests need Qt Core only: a QCoreApplication for the event-loop scheduler. They run in
// a fixed time zone with daylight saving, so local-time cases mean the same on every machine, and
// with a German default locale, which the app's number and date texts must not follow.
#include <ctime>

#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("TZ", "Europe/Berlin");
  tzset();
  QCoreApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
