// The icons the app draws, as code points of the bundled icon font (see iconFont): one list for
// every screen, so that a screen reuses an icon instead of declaring its own. The names are the
// font's own, so a code point can be checked against the font's code point list.
#pragma once

#include <QChar>
#include <QString>

namespace volmera {

// One icon: its name in the font's code point list and the code point to draw.
struct AppIcon {
  // The font's own name, which can differ from the C++ name, e.g. file is "insert_drive_file" and
  // sparkle is "auto_awesome"; check against the font by this string.
  const char* name;
  // A single UTF-16 unit, so only code points up to 0xFFFF fit; every value below stays within
  // that.
  char16_t codePoint;

  // Turns the code point into a one-character string, which shows as the icon only when drawn in
  // the icon font.
  QString glyph() const { return QString(QChar(codePoint)); }
};

namespace AppIcons {
// inline constexpr gives each icon one definition shared by every file that includes this header.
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
inline constexpr AppIcon radar{"radar", 0xf04e};
inline constexpr AppIcon playArrow{"play_arrow", 0xe037};
inline constexpr AppIcon stop{"stop", 0xe047};
inline constexpr AppIcon refresh{"refresh", 0xe5d5};
// C++ name and font name differ here, so search the font list for "insert_drive_file", not "file".
inline constexpr AppIcon file{"insert_drive_file", 0xe24d};
inline constexpr AppIcon folder{"folder", 0xe2c7};
inline constexpr AppIcon folderOpen{"folder_open", 0xe2c8};
inline constexpr AppIcon openInNew{"open_in_new", 0xe89e};
inline constexpr AppIcon pieChart{"pie_chart", 0xe6c4};
inline constexpr AppIcon arrowBack{"arrow_back", 0xe5c4};
inline constexpr AppIcon chevronRight{"chevron_right", 0xe5cc};
inline constexpr AppIcon errorOutline{"error_outline", 0xe001};
inline constexpr AppIcon deleteForever{"delete_forever", 0xe92b};
// delete is a C++ keyword and cannot name a variable, so the C++ name is deleteIcon while the font
// name stays "delete".
inline constexpr AppIcon deleteIcon{"delete", 0xe872};
inline constexpr AppIcon infoOutline{"info_outline", 0xe88f};
inline constexpr AppIcon zoomIn{"zoom_in", 0xe8ff};
inline constexpr AppIcon close{"close", 0xe5cd};
inline constexpr AppIcon videoFile{"video_file", 0xeb87};
inline constexpr AppIcon audioFile{"audio_file", 0xeb82};
inline constexpr AppIcon image{"image", 0xe3f4};
inline constexpr AppIcon pdf{"picture_as_pdf", 0xe415};
// The name archive maps to the font's "folder_zip"; a lookup by the C++ name would miss it.
inline constexpr AppIcon archive{"folder_zip", 0xeb2c};
inline constexpr AppIcon memory{"memory", 0xe322};
inline constexpr AppIcon document{"description", 0xe873};
inline constexpr AppIcon usb{"usb", 0xe1e0};
inline constexpr AppIcon folderShared{"folder_shared", 0xe2c9};
// disc is the font's "album", distinct from appMark's "disc_full".
inline constexpr AppIcon disc{"album", 0xe019};
inline constexpr AppIcon movie{"movie", 0xe02c};
inline constexpr AppIcon musicNote{"music_note", 0xe405};
inline constexpr AppIcon person{"person", 0xe7fd};
inline constexpr AppIcon lock{"lock", 0xe897};
inline constexpr AppIcon warning{"warning", 0xe002};
inline constexpr AppIcon deleteSweep{"delete_sweep", 0xe16c};
inline constexpr AppIcon findInPage{"find_in_page", 0xe880};
inline constexpr AppIcon deviceUnknown{"device_unknown", 0xe339};
inline constexpr AppIcon sparkle{"auto_awesome", 0xe65f};
inline constexpr AppIcon arrowForward{"arrow_forward", 0xe5c8};
inline constexpr AppIcon checkCircle{"check_circle", 0xe86c};
inline constexpr AppIcon check{"check", 0xe5ca};
inline constexpr AppIcon lockClock{"lock_clock", 0xef57};
inline constexpr AppIcon verified{"verified", 0xef76};
inline constexpr AppIcon history{"history", 0xe889};
inline constexpr AppIcon error{"error", 0xe000};
inline constexpr AppIcon computer{"computer", 0xe30a};
// public is also a C++ keyword, so this icon is named globe while its font name stays "public".
inline constexpr AppIcon globe{"public", 0xe80b};
inline constexpr AppIcon shield{"shield", 0xe9e0};
inline constexpr AppIcon schedule{"schedule", 0xe8b5};
inline constexpr AppIcon pause{"pause", 0xe034};
inline constexpr AppIcon developerBoard{"developer_board", 0xe30d};
inline constexpr AppIcon power{"power", 0xe63c};
inline constexpr AppIcon batteryChargingFull{"battery_charging_full", 0xe1a3};
inline constexpr AppIcon batteryAlert{"battery_alert", 0xe19c};
inline constexpr AppIcon batteryFull{"battery_full", 0xe1a4};
inline constexpr AppIcon battery3Bar{"battery_3_bar", 0xebdd};
inline constexpr AppIcon batteryStd{"battery_std", 0xe1a5};
inline constexpr AppIcon bolt{"bolt", 0xea0b};
inline constexpr AppIcon wifi{"wifi", 0xe63e};
inline constexpr AppIcon lan{"lan", 0xeb2f};
inline constexpr AppIcon laptop{"laptop", 0xe31e};
inline constexpr AppIcon arrowDownward{"arrow_downward", 0xe5db};
inline constexpr AppIcon arrowUpward{"arrow_upward", 0xe5d8};
inline constexpr AppIcon fileDownload{"file_download", 0xe2c4};
inline constexpr AppIcon calendarToday{"calendar_today", 0xe935};
inline constexpr AppIcon moreVert{"more_vert", 0xe5d4};
inline constexpr AppIcon trendingUp{"trending_up", 0xe8e5};
inline constexpr AppIcon trendingDown{"trending_down", 0xe8e3};
inline constexpr AppIcon compareArrows{"compare_arrows", 0xe915};
}  // namespace AppIcons

}  // namespace volmera
