// The app's own fonts: the UI text face and the icon font, both shipped in the app's assets
// (data/assets/fonts) so the look does not depend on what the desktop has installed.
#pragma once

#include <QFont>
#include <QString>

namespace volmera {

// The font files the build copies into the assets, relative to the fonts folder.
inline constexpr const char* kUiFontFiles[] = {"Roboto-Regular.ttf", "Roboto-Medium.ttf",
                                               "Roboto-Bold.ttf"};
inline constexpr const char* kIconFontFile = "MaterialIcons-Regular.ttf";
inline constexpr const char* kUiFontFamily = "Roboto";
inline constexpr const char* kIconFontFamily = "Material Icons";

// Registers every font file of `fontsDir` with Qt; returns the names of files that failed.
QStringList loadAppFonts(const QString& fontsDir);

// The UI face, falling back on common desktop faces when the assets are missing.
QFont uiFont(int pixelSize, int weight);

// The icon font at a pixel size; draw an icon by drawing its code point (AppIcons) as text.
QFont iconFont(int pixelSize);

}  // namespace volmera
