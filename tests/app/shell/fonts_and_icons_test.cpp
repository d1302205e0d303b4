/*
 * Checks that the bundled fonts load and register both the UI family and the icon family, and that
 * a missing folder reports one entry per font file. It also checks each AppIcons code point
 * against the name-to-code-point list file that ships with the icon font.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRegularExpression>

#include "app/core/constants/app_icons.h"
#include "app/core/theme/app_fonts.h"

namespace volmera {
namespace {

TEST(AppFontsTest, TheAssetsHoldTheUiFaceAndTheIconFont) {
  // An empty list means every font file loaded.
  EXPECT_TRUE(loadAppFonts(VOLMERA_TEST_FONTS_DIR).isEmpty());
  const QStringList families = QFontDatabase::families();
  EXPECT_TRUE(families.contains(kUiFontFamily));
  EXPECT_TRUE(families.contains(kIconFontFamily));
  // The icon font must actually contain the dashboard icon's glyph.
  EXPECT_TRUE(QFontMetrics(iconFont(20)).inFontUcs4(AppIcons::dashboard.codePoint));
}

TEST(AppFontsTest, AMissingFolderNamesEveryFile) {
  // Four entries are expected, one for each font file that could not be loaded.
  EXPECT_EQ(loadAppFonts(QStringLiteral(VOLMERA_TEST_SCRATCH_DIR "/no-fonts-here")).size(), 4);
}

// Each icon's code point must be the one the font's own list gives for its name.
TEST(AppIconsTest, CodePointsMatchTheFontsList) {
  QFile list(VOLMERA_ICON_CODEPOINTS_FILE);
  ASSERT_TRUE(list.open(QIODevice::ReadOnly | QIODevice::Text));
  const QString text = QString::fromUtf8(list.readAll());
  const AppIcon icons[] = {
      AppIcons::appMark, AppIcons::dashboard,    AppIcons::storage,  AppIcons::cleaningServices,
      AppIcons::fitnessCenter, AppIcons::contentCopy, AppIcons::copyAll, AppIcons::apps,
      AppIcons::search, AppIcons::monitorHeart, AppIcons::insights, AppIcons::settings,
      AppIcons::lightMode, AppIcons::darkMode, AppIcons::radar, AppIcons::playArrow,
      AppIcons::stop, AppIcons::refresh, AppIcons::file, AppIcons::folder,
      AppIcons::folderOpen, AppIcons::pieChart, AppIcons::arrowBack, AppIcons::chevronRight,
      AppIcons::errorOutline, AppIcons::deleteForever, AppIcons::deleteIcon, AppIcons::infoOutline,
      AppIcons::zoomIn, AppIcons::close, AppIcons::videoFile, AppIcons::audioFile,
      AppIcons::image, AppIcons::pdf, AppIcons::archive, AppIcons::memory,
      AppIcons::document, AppIcons::schedule, AppIcons::pause, AppIcons::developerBoard,
      AppIcons::power, AppIcons::batteryChargingFull, AppIcons::batteryAlert, AppIcons::batteryFull,
      AppIcons::battery3Bar, AppIcons::batteryStd, AppIcons::bolt, AppIcons::wifi,
      AppIcons::lan, AppIcons::laptop, AppIcons::checkCircle, AppIcons::arrowDownward,
      AppIcons::arrowUpward, AppIcons::computer, AppIcons::check, AppIcons::fileDownload,
      AppIcons::movie, AppIcons::musicNote, AppIcons::person, AppIcons::lock,
      AppIcons::warning, AppIcons::deleteSweep, AppIcons::findInPage,
      AppIcons::calendarToday, AppIcons::moreVert, AppIcons::trendingUp, AppIcons::trendingDown, AppIcons::compareArrows,
  };
  for (const AppIcon& icon : icons) {
    SCOPED_TRACE(icon.name);
    // The pattern expects a line of the form "name": lowercase hex, followed by a comma. The
    // capture is read as base 16, so a captured "1f" would give 31.
    const QRegularExpression entry(QStringLiteral("\"%1\": ([0-9a-f]+),").arg(icon.name));
    const QRegularExpressionMatch match = entry.match(text);
    // ASSERT returns from the test, so the first icon missing from the list stops the checks of
    // the icons after it.
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(match.captured(1).toUInt(nullptr, 16), icon.codePoint);
  }
}

}  // namespace
}  // namespace volmera
