/*
 * Registers the shipped font files with Qt's font database and builds the UI and icon fonts that
 * draw with them.
 */
#include "app/core/theme/app_fonts.h"

#include <QDir>
#include <QFontDatabase>

namespace volmera {

QStringList loadAppFonts(const QString& fontsDir) {
  QStringList failed;
  QStringList files(std::begin(kUiFontFiles), std::end(kUiFontFiles));
  files << kIconFontFile;
  const QDir dir(fontsDir);
  for (const QString& file : files) {
    // A negative id from addApplicationFont marks a failed file; loading goes on with the rest, so
    // one bad file only adds its name to the result.
    if (QFontDatabase::addApplicationFont(dir.filePath(file)) < 0) failed << file;
  }
  return failed;
}

QFont uiFont(int pixelSize, int weight) {
  QFont font;
  font.setFamilies({kUiFontFamily, "Noto Sans", "DejaVu Sans"});
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QFont iconFont(int pixelSize) {
  QFont font(kIconFontFamily);
  font.setPixelSize(pixelSize);
  // Icons are single glyphs: no fallback face may stand in for a missing one.
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

}  // namespace volmera
