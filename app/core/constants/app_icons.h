// The icons the app draws, as code points of the bundled icon font (see iconFont). The names
// are the font's own, so a code point can be checked against the font's code point list.
#pragma once

#include <QChar>
#include <QString>

namespace volmera {

struct AppIcon {
  const char* name;
  char16_t codePoint;

  QString glyph() const { return QString(QChar(codePoint)); }
};

namespace AppIcons {
inline constexpr AppIcon appMark{"disc_full", 0xe610};
inline constexpr AppIcon dashboard{"dashboard", 0xe871};
inline constexpr AppIcon storage{"storage", 0xe1db};
inline constexpr AppIcon cleaningServices{"cleaning_services", 0xf0ff};
inline constexpr AppIcon fitnessCenter{"fitness_center", 0xeb43};
inline constexpr AppIcon contentCopy{"content_copy", 0xe14d};
inline constexpr AppIcon copyAll{"copy_all", 0xe2ec};
inline constexpr AppIcon apps{"apps", 0xe5c3};
inline constexpr AppIcon search{"search", 0xe8b6};
inline constexpr AppIcon monitorHeart{"monitor_heart", 0xeaa2};
inline constexpr AppIcon insights{"insights", 0xf092};
inline constexpr AppIcon settings{"settings", 0xe8b8};
inline constexpr AppIcon lightMode{"light_mode", 0xe518};
inline constexpr AppIcon darkMode{"dark_mode", 0xe51c};
}  // namespace AppIcons

}  // namespace volmera
