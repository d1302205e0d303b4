// What a finished category cleanup records in the activity history: the categories it freed
// something in, and the names its description lists. The junk cleaner and the auto clean share
// this rule; only their titles and descriptions differ.
#pragma once

#include <vector>

#include <QString>

#include "app/models/activity_record.h"
#include "app/models/cleanup_category_item.h"

namespace volmera {

// The summary's entries that freed bytes or removed items, in order, each under its name (its id
// when the name is empty). When none did, `cleaned` with the sizes measured before the cleanup.
std::vector<ActivityBreakdownItem> cleanupBreakdown(const CleanupSummaryResult& summary,
                                                    const std::vector<CleanupCategoryItem>& cleaned);

// The first three names joined by ", ", then " +N more" for the rest: "A, B, C +2 more".
QString breakdownNames(const std::vector<ActivityBreakdownItem>& breakdown);

}  // namespace volmera
