/*
 * Stateless helpers that turn drive figures and activity statistics into the texts, colours and
 * bar weights the dashboard widgets show; only a fixed colour table is kept.
 */
#include "app/features/dashboard/dashboard_rules.h"

#include <algorithm>

#include "app/core/theme/app_palette.h"
#include "app/core/utils/decimal_format.h"

namespace volmera {

namespace dashboard {

double usageFraction(const DriveInfo& drive) {
  // Drives that report no size get 0 rather than a division by zero.
  if (drive.totalBytes < 1) return 0;
  return static_cast<double>(drive.usedBytes) / static_cast<double>(drive.totalBytes);
}

QColor usageColor(double fraction, const AppPalette& palette) {
  // Both thresholds are strict: exactly 0.9 is still amber, and exactly 0.75 keeps the accent.
  if (fraction > 0.9) return QColor(0xEF, 0x44, 0x44);
  if (fraction > 0.75) return QColor(0xF5, 0x9E, 0x0B);
  return palette.accent;
}

QString percentText(double fraction) { return QString::fromStdString(formatFixed(fraction * 100, 0)) + "%"; }

QString driveName(const DriveInfo& drive) {
  return drive.volumeName.isEmpty() ? drive.typeLabel() : drive.volumeName;
}

QString greeting(int hour) {
  if (hour < 12) return QStringLiteral("Good Morning");
  if (hour < 17) return QStringLiteral("Good Afternoon");
  return QStringLiteral("Good Evening");
}

std::optional<GrowthBadge> growthBadge(std::optional<double> growthPercent) {
  if (!growthPercent) return std::nullopt;
  const QString percent = QString::fromStdString(formatFixed(*growthPercent, 0));
  // Zero counts as growing and shows "▲ +0%"; a negative value brings its own minus sign, so -25
  // gives "▼ -25%".
  if (*growthPercent >= 0) return GrowthBadge{QStringLiteral("\u25B2 +") + percent + "%", true};
  return GrowthBadge{QStringLiteral("\u25BC ") + percent + "%", false};
}

std::vector<int> reclaimedBarWeights(const std::vector<CategoryReclaimedStat>& categories) {
  std::vector<int> weights;
  for (size_t i = 0; i < categories.size() && i < 5; ++i) {
    // A share of 37.5 becomes a weight of 3750; a share of 0 is raised to 1 so its segment still
    // gets drawn, and anything above 100 is capped at 10000.
    const double hundredths = categories[i].percent * 100;
    weights.push_back(static_cast<int>(std::clamp(hundredths, 1.0, 10000.0)));
  }
  return weights;
}

QColor reclaimedBarColor(size_t index) {
  static const QColor colors[] = {QColor(0x10, 0xB9, 0x81), QColor(0x63, 0x66, 0xF1), QColor(0xA8, 0x55, 0xF7),
                                  QColor(0x06, 0xB6, 0xD4), QColor(0xF5, 0x9E, 0x0B)};
  // Wraps every five positions, matching the at most five weights that reclaimedBarWeights
  // returns.
  return colors[index % 5];
}

}  // namespace dashboard

}  // namespace volmera
