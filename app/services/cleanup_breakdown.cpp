/*
 * Turns a cleanup summary into the activity breakdown, falling back to the measured categories,
 * and joins its first names into a short description.
 */
#include "app/services/cleanup_breakdown.h"

#include <QStringList>

namespace volmera {

std::vector<ActivityBreakdownItem> cleanupBreakdown(const CleanupSummaryResult& summary,
                                                    const std::vector<CleanupCategoryItem>& cleaned) {
  std::vector<ActivityBreakdownItem> breakdown;
  for (const CategoryCleanupSummary& entry : summary.breakdown) {
    if (entry.bytes < 1 && entry.itemCount < 1) continue;
    breakdown.push_back({entry.name.isEmpty() ? entry.id : entry.name, entry.bytes, entry.itemCount});
  }
  // The fallback applies only when no summary entry survived, so a summary with even one freeing
  // entry ignores `cleaned` entirely.
  if (!breakdown.empty()) return breakdown;
  for (const CleanupCategoryItem& category : cleaned) {
    breakdown.push_back({category.name, category.totalBytes, category.itemCount});
  }
  return breakdown;
}

QString breakdownNames(const std::vector<ActivityBreakdownItem>& breakdown) {
  constexpr size_t kListed = 3;
  QStringList names;
  for (size_t i = 0; i < breakdown.size() && i < kListed; ++i) names << breakdown[i].categoryName;
  QString text = names.join(QStringLiteral(", "));
  // Exactly three items get no suffix, and an empty breakdown gives an empty text.
  if (breakdown.size() > kListed) text += QStringLiteral(" +%1 more").arg(breakdown.size() - kListed);
  return text;
}

}  // namespace volmera
