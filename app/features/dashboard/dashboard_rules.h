// The dashboard's rules: a drive's name, its usage as a fraction, percent and colour, the
// greeting by the hour, the reclaimed space's growth badge and the segments of its bar.
#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QString>

#include "app/models/activity_stats.h"
#include "app/models/drive_info.h"

namespace volmera {

struct AppPalette;

namespace dashboard {

// used / total, or 0 when the total is below one byte.
double usageFraction(const DriveInfo& drive);
// Red above 90 %, amber above 75 %, else the theme's accent.
QColor usageColor(double fraction, const AppPalette& palette);
// The fraction as a whole percent ("91%").
QString percentText(double fraction);
// The volume's name, or its type's ("Local Disk") when it has none.
QString driveName(const DriveInfo& drive);
// "Good Morning" before 12, "Good Afternoon" before 17, "Good Evening" after.
QString greeting(int hour);

struct GrowthBadge {
  QString text;   // "▲ +12%" or "▼ -25%"
  bool growing;   // shown in green, else amber
};
std::optional<GrowthBadge> growthBadge(std::optional<double> growthPercent);

// The segments of the reclaimed-space bar: the first five categories, each weighted by its
// share in hundredths of a percent, at least 1, so the shown segments fill the bar.
std::vector<int> reclaimedBarWeights(const std::vector<CategoryReclaimedStat>& categories);
// The segment colours by position.
QColor reclaimedBarColor(size_t index);

}  // namespace dashboard

}  // namespace volmera
