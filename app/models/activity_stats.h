// Figures condensed from the activity history: reclaimed space all time, this month against
// last month, and what the reclaimed space was made of.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace volmera {

struct CategoryReclaimedStat {
  QString name{};
  int64_t bytes = 0;
  int64_t itemCount = 0;
  double percent = 0;  // share of all reclaimed space, 0 to 100

  friend bool operator==(const CategoryReclaimedStat&, const CategoryReclaimedStat&) = default;
};

struct ActivityStats {
  int64_t totalBytesReclaimed = 0;
  int64_t bytesThisMonth = 0;
  int64_t bytesLastMonth = 0;
  std::optional<double> growthPercent{};  // none when neither month reclaimed anything
  int64_t cleanupsThisMonth = 0;
  int64_t cleanupsLastMonth = 0;
  int64_t scansThisMonth = 0;
  int64_t scansLastMonth = 0;
  std::vector<CategoryReclaimedStat> categories{};  // largest first

  friend bool operator==(const ActivityStats&, const ActivityStats&) = default;
};

}  // namespace volmera
