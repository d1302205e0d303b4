/*
 * Answers the two junk requests for one drive: ScanCleanableCategories measures every category of
 * the drive's set, and PerformCleanup deletes the ones asked for. Both first gather a
 * JunkSurroundings of folders, drive, Recycle Bin access and a sweep context built from the
 * current job's cancel and progress. Folder categories go through SweepCategory in both, with only
 * the SweepAction differing, while the recycle_bin category goes to the bin's query and empty
 * functions instead. Each location adds into one SweepTotals per category, and cleanup sums those
 * into overall figures plus a per-id breakdown.
 */
#include "native/services/junk/junk_categories.h"

#include "engine/channel_contract.h"
#include "native/services/jobs/job_registry.h"
#include "native/services/junk/junk_catalogue.h"
#include "native/services/recycle/recycle_bin.h"

namespace volmera_host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using platform::SweepAction;
using platform::SweepTotals;
namespace category_key = engine::channel::junk_category;
namespace summary_key = engine::channel::cleanup_summary;

// The anchor of one location; "" when its base is unknown or the drive is not there.
std::string AnchorOf(const JunkLocation& location, const JunkSurroundings& surroundings) {
  // JunkFolders::Of answers "" for kDriveRoot, so the drive's root comes from JunkDrive instead; a
  // drive with no root also yields "", the unknown base.
  if (location.base != JunkBase::kDriveRoot) return surroundings.folders.Of(location.base);
  return surroundings.drive.root.value_or(std::string());
}

// Measuring and deleting pass each location to the same sweep with the same settings, only the
// action differing, so a cleanup walks exactly the files a scan counted.
SweepTotals SweepCategory(const JunkCategoryInfo& category, SweepAction action, const JunkSurroundings& surroundings) {
  SweepTotals totals;
  // Neither cache nor configuration folder known: zero totals, every location skipped.
  if (category.needsUserFolders && !surroundings.folders.HasUserFolders()) return totals;
  for (const JunkLocation& location : category.locations) {
    // The walk maps onto two flags: kWholeTree sets both, kFilesInTree only wholeTree (files go,
    // folders stay), kTopLevel neither; drive-root locations are also marked shared.
    platform::SweepJunkFolder(
        {.anchor = AnchorOf(location, surroundings),
         .relative = location.relative,
         .wholeTree = location.walk != JunkWalk::kTopLevel,
         .removeFolders = location.walk == JunkWalk::kWholeTree,
         .ending = location.ending,
         .shared = location.base == JunkBase::kDriveRoot},
        action, surroundings.sweep, totals);
  }
  return totals;
}

// 0 when the key is missing or its value is not an int64_t, so a bin answer lacking a field reads
// as an empty bin.
int64_t Int64Field(const EncodableMap& map, std::string_view key) {
  const engine::EncodableValue* value = map.Find(key);
  const int64_t* number = value != nullptr ? value->As<int64_t>() : nullptr;
  return number != nullptr ? *number : 0;
}

// Without trashedBy, every item in the bin counts.
SweepTotals MeasureRecycleBin(const JunkSurroundings& surroundings, std::optional<int64_t> trashedBy) {
  const EncodableMap usage = surroundings.recycleBin.query(surroundings.drive.recycleRoot, trashedBy);
  return {.bytes = Int64Field(usage, "totalBytes"), .items = Int64Field(usage, "itemCount")};
}

// What was to go from the bin, read just before it went; one error when it could not all go.
SweepTotals EmptyRecycleBin(const JunkSurroundings& surroundings, std::optional<int64_t> minAge) {
  std::optional<int64_t> trashedBy;
  // Example: minAge 86400 with now 1,000,000 gives trashedBy 913,600, so only items put in the bin
  // at or before that moment count and go.
  if (minAge) trashedBy = surroundings.sweep.now - *minAge;
  // Measured before emptying, since afterwards the bin no longer shows what went; if emptying
  // fails, these figures are dropped and only one error is reported.
  const SweepTotals held = MeasureRecycleBin(surroundings, trashedBy);
  if (!surroundings.recycleBin.empty(surroundings.drive.recycleRoot, trashedBy)) return {.errors = 1};
  return held;
}

}  // namespace

// Everything is read afresh on each call; the overloads taking a JunkSurroundings accept any other
// folders, drive or bin access.
JunkSurroundings JunkSurroundingsOf(const std::string& driveLetter) {
  return {.folders = ResolveJunkFolders(),
          .drive = ResolveJunkDrive(driveLetter),
          .recycleBin = {.query = QueryRecycleBin, .empty = volmera_host::EmptyRecycleBin},
          .sweep = platform::SweepContext::ForThisCall(CurrentJob().cancel, CurrentJob().progress)};
}

EncodableList ScanCleanableCategories(const std::string& driveLetter) {
  return ScanCleanableCategories(JunkSurroundingsOf(driveLetter));
}

EncodableList ScanCleanableCategories(const JunkSurroundings& surroundings) {
  const auto set = surroundings.drive.systemDrive ? SystemDriveCategories() : OtherDriveCategories();
  EncodableList answer;
  answer.reserve(set.size());
  for (const JunkCategoryInfo& category : set) {
    // The bin is measured whole here, with no age limit, so a cleanup given recycleBinMinAge can
    // free less than this figure.
    const SweepTotals totals = category.id == kRecycleBinCategoryId
                                   ? MeasureRecycleBin(surroundings, std::nullopt)
                                   : SweepCategory(category, SweepAction::kMeasure, surroundings);
    // kIsSafe is true for every category.
    answer.emplace_back(EncodableMap{{category_key::kId, category.id},
                                     {category_key::kName, category.name},
                                     {category_key::kDescription, category.description},
                                     {category_key::kGroup, category.group},
                                     {category_key::kIsSafe, true},
                                     {category_key::kTotalBytes, totals.bytes},
                                     {category_key::kItemCount, totals.items}});
  }
  return answer;
}

EncodableMap PerformCleanup(const std::vector<std::string>& ids, const std::string& driveLetter,
                            std::optional<int64_t> recycleBinMinAge) {
  return PerformCleanup(ids, JunkSurroundingsOf(driveLetter), recycleBinMinAge);
}

EncodableMap PerformCleanup(const std::vector<std::string>& ids, const JunkSurroundings& surroundings,
                            std::optional<int64_t> recycleBinMinAge) {
  SweepTotals all;
  EncodableList breakdown;
  breakdown.reserve(ids.size());
  for (const std::string& id : ids) {
    // An unknown id, or one the catalogue lacks for this drive's kind, leaves totals at zero yet
    // still adds a breakdown entry carrying the id as given.
    const JunkCategoryInfo* category = FindJunkCategory(id, surroundings.drive.systemDrive);
    SweepTotals totals;
    if (category != nullptr) {
      totals = category->id == kRecycleBinCategoryId ? EmptyRecycleBin(surroundings, recycleBinMinAge)
                                                      : SweepCategory(*category, SweepAction::kDelete, surroundings);
    }
    // Errors enter only the overall count; breakdown entries carry bytes and items alone.
    all.bytes += totals.bytes;
    all.items += totals.items;
    all.errors += totals.errors;
    const std::string_view name = category != nullptr ? category->name : std::string_view();
    breakdown.emplace_back(EncodableMap{{category_key::kId, id},
                                        {category_key::kName, name},
                                        {summary_key::kBytes, totals.bytes},
                                        {category_key::kItemCount, totals.items}});
  }
  return {{summary_key::kBytesCleaned, all.bytes},
          {summary_key::kItemsDeleted, all.items},
          {summary_key::kErrorsCount, all.errors},
          {summary_key::kBreakdown, std::move(breakdown)}};
}

}  // namespace volmera_host
