#include "native/services/duplicates/duplicate_finder.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "engine/channel_contract.h"
#include "native/platform/channel_folder.h"
#include "native/platform/channel_path.h"
#include "native/platform/directory_listing.h"
#include "native/platform/folder_walker.h"
#include "native/platform/trash.h"

namespace volmera_host {
namespace {

namespace set_key = engine::channel::duplicate_set;

using platform::DirectoryListing;

// The recycle bins and the system's volume data of drives formatted by the peers' systems.
bool IsSkippedName(std::string_view name) {
  return EqualsIgnoringAsciiCase(name, "$RECYCLE.BIN") || EqualsIgnoringAsciiCase(name, "System Volume Information");
}

// Collects the candidates in the walk's order, which is depth first in listing order.
class CandidateCollector : public platform::WalkVisitor {
 public:
  explicit CandidateCollector(platform::TrashFolders trashes) : trashes_(std::move(trashes)) {}

  std::vector<DuplicateCandidate> candidates;

  bool Enter(const platform::WalkEntry& folder) override {
    path_.emplace_back(folder.name);  // every Enter has its Leave, listed or not
    if (IsSkippedName(folder.name) || !platform::IsRepresentableName(folder.name)) return false;
    // What was thrown away is no copy of what is kept, and cannot be recycled again.
    if (trashes_.Holds(folder.name, folder.device, folder.inode)) return false;
    return !folder.hasStatus || visitedFolders_.emplace(folder.device, folder.inode).second;
  }
  void Leave(const platform::WalkEntry&) override { path_.pop_back(); }

  void Visit(const platform::WalkEntry& file) override {
    // A name the channel cannot carry could never be acted on by the app.
    if (!file.hasStatus || file.sizeBytes < kDuplicateMinSize || IsSkippedName(file.name) ||
        !platform::IsRepresentableName(file.name)) {
      return;
    }
    std::string relative;
    for (const std::string& folder : path_) relative.append(folder).push_back('/');
    relative.append(file.name);
    candidates.push_back(DuplicateCandidate{.relativePath = std::move(relative),
                                            .size = file.sizeBytes,
                                            .modified = file.modifiedTime,
                                            .device = file.device,
                                            .inode = file.inode});
  }

 private:
  platform::TrashFolders trashes_;
  std::vector<std::string> path_;
  std::set<std::pair<dev_t, ino_t>> visitedFolders_;
};

// Leaves out every other name of a file found before: the first in the walk's order stays. Done
// once the walk is over, in less room than a set of every file's identity would take meanwhile.
void DropOtherNames(std::vector<DuplicateCandidate>& candidates) {
  std::vector<uint32_t> byIdentity(candidates.size());
  std::iota(byIdentity.begin(), byIdentity.end(), uint32_t{0});
  std::stable_sort(byIdentity.begin(), byIdentity.end(), [&](uint32_t a, uint32_t b) {
    return std::tie(candidates[a].device, candidates[a].inode) < std::tie(candidates[b].device, candidates[b].inode);
  });
  std::vector<bool> another(candidates.size());
  for (size_t i = 1; i < byIdentity.size(); ++i) {
    const DuplicateCandidate& first = candidates[byIdentity[i - 1]];
    const DuplicateCandidate& next = candidates[byIdentity[i]];
    if (first.device == next.device && first.inode == next.inode) another[byIdentity[i]] = true;
  }
  size_t kept = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (another[i]) continue;
    if (kept != i) candidates[kept] = std::move(candidates[i]);
    ++kept;
  }
  candidates.resize(kept);
}

struct Scratch {
  std::string buffer;
};

// The digest of the first `n` bytes of a candidate, read only while it is still the file the
// walk listed, with its listed size; none otherwise.
std::optional<Digest> HashFilePrefixSha256(const DuplicateCandidate& file, const std::string& nativeRoot, uint64_t n,
                                           Scratch& scratch) {
  platform::FileDescriptor fd =
      platform::OpenListedFileForReading(nativeRoot + "/" + file.relativePath, file.device, file.inode);
  if (!fd.valid()) return std::nullopt;
  return DigestFile(fd.get(), static_cast<uint64_t>(file.size), n, scratch.buffer);
}

std::optional<Digest> HashFileSha256(const DuplicateCandidate& file, const std::string& nativeRoot, Scratch& scratch) {
  return HashFilePrefixSha256(file, nativeRoot, UINT64_MAX, scratch);
}

using DigestGroup = std::pair<Digest, std::vector<size_t>>;

// Splits `members` (indices into `candidates`, in discovery order) by their digests, dropping
// those without one; the groups of at least two, in ascending order of their digests.
std::vector<DigestGroup> GroupByDigest(const std::vector<size_t>& members,
                                       const std::vector<std::optional<Digest>>& digestOf) {
  std::vector<size_t> order;
  for (size_t i = 0; i < members.size(); ++i) {
    if (digestOf[i]) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return *digestOf[a] < *digestOf[b]; });
  std::vector<DigestGroup> groups;
  for (size_t start = 0; start < order.size();) {
    size_t end = start + 1;
    while (end < order.size() && *digestOf[order[end]] == *digestOf[order[start]]) ++end;
    if (end - start >= 2) {
      std::vector<size_t> group;
      for (size_t k = start; k < end; ++k) group.push_back(members[order[k]]);
      groups.emplace_back(*digestOf[order[start]], std::move(group));
    }
    start = end;
  }
  return groups;
}

// The copies among the files of one size (`sameSize`, in discovery order): their prefix pass,
// then the full pass of each prefix group, in ascending order of the prefix digests and then
// of the full ones. Only this size group's digests are held meanwhile.
std::vector<DigestGroup> CopiesOfOneSize(const std::vector<DuplicateCandidate>& candidates,
                                         const std::vector<size_t>& sameSize, const std::string& nativeRoot,
                                         Scratch& scratch) {
  std::vector<std::optional<Digest>> prefixes(sameSize.size());
  for (size_t i = 0; i < sameSize.size(); ++i) {
    prefixes[i] = HashFilePrefixSha256(candidates[sameSize[i]], nativeRoot, kPrefixHashBytes, scratch);
  }
  // A file no longer than the prefix was read whole by the prefix pass: its digest stands.
  const bool readWhole = static_cast<uint64_t>(candidates[sameSize.front()].size) <= kPrefixHashBytes;
  std::vector<DigestGroup> copies;
  for (const auto& [prefix, members] : GroupByDigest(sameSize, prefixes)) {
    std::vector<std::optional<Digest>> full(members.size(), prefix);
    if (!readWhole) {
      for (size_t i = 0; i < members.size(); ++i) full[i] = HashFileSha256(candidates[members[i]], nativeRoot, scratch);
    }
    for (DigestGroup& group : GroupByDigest(members, full)) copies.push_back(std::move(group));
  }
  return copies;
}

// The root as Windows reads it: a drive alone ("D:") is its root, and a separator doubled after
// the start counts once. "." and ".." stay refused when it is opened.
std::string ReadRootAsWindows(const WideString& root) {
  WideString read = CollapseSeparators(root);
  if (read.size() == 2 && read[1] == u':') read.push_back(u'\\');
  return WideToUtf8(read);
}

}  // namespace

std::vector<DuplicateCandidate> CollectDuplicateCandidates(const WideString& root, platform::DriveTable& drives,
                                                           int readAheadThreads) {
  std::optional<DirectoryListing> folder = platform::OpenChannelFolder(ReadRootAsWindows(root), drives);
  if (!folder) return {};
  const platform::FileDescriptor rootFd = std::move(*folder).TakeDescriptor();
  CandidateCollector collector(platform::TrashFolders::Find());
  platform::WalkFolder(rootFd.get(),
                       {.maxDepth = kDuplicateMaxDepth, .kinds = platform::kWalkFiles | platform::kWalkFolders,
                        .cancel = CurrentJob().cancel, .progress = CurrentJob().progress, .threads = readAheadThreads},
                       collector);
  DropOtherNames(collector.candidates);
  return std::move(collector.candidates);
}

engine::EncodableValue FindDuplicates(const WideString& root, platform::DriveTable& drives,
                                      const DuplicateScanOptions& options) {
  const std::vector<DuplicateCandidate> candidates = CollectDuplicateCandidates(root, drives, options.hashThreads);
  // The root as read, then a backslash before each name.
  std::string prefix = ReadRootAsWindows(root);
  const std::string nativeRoot = platform::ToNativePath(prefix, drives).value_or(std::string());

  // Size groups in ascending order of size, members in discovery order.
  std::vector<size_t> bySize(candidates.size());
  std::iota(bySize.begin(), bySize.end(), size_t{0});
  std::stable_sort(bySize.begin(), bySize.end(),
                   [&](size_t a, size_t b) { return candidates[a].size < candidates[b].size; });
  std::vector<std::vector<size_t>> sizeGroups;
  for (size_t start = 0; start < bySize.size();) {
    size_t end = start + 1;
    while (end < bySize.size() && candidates[bySize[end]].size == candidates[bySize[start]].size) ++end;
    if (end - start >= 2) sizeGroups.emplace_back(bySize.begin() + start, bySize.begin() + end);
    start = end;
  }

  // Each thread takes one whole size group at a time, the groups with the most files first, so
  // that none is left with a big one at the end; the answer keeps the order of the sizes.
  std::vector<size_t> takeOrder(sizeGroups.size());
  std::iota(takeOrder.begin(), takeOrder.end(), size_t{0});
  std::stable_sort(takeOrder.begin(), takeOrder.end(),
                   [&](size_t a, size_t b) { return sizeGroups[a].size() > sizeGroups[b].size(); });
  std::vector<std::vector<DigestGroup>> copiesBySize(sizeGroups.size());
  ParallelFor<Scratch>(takeOrder.size(), options.hashThreads, [&](size_t i, Scratch& scratch) {
    const size_t group = takeOrder[i];
    copiesBySize[group] = CopiesOfOneSize(candidates, sizeGroups[group], nativeRoot, scratch);
  });

  if (!prefix.ends_with('\\') && !prefix.ends_with('/')) prefix.push_back('\\');
  engine::EncodableList groups;
  for (const std::vector<DigestGroup>& copies : copiesBySize) {
    for (const auto& [digest, members] : copies) {
      const int64_t size = candidates[members.front()].size;
      engine::EncodableList paths, dates;
      for (size_t member : members) {
        std::string path = prefix + candidates[member].relativePath;
        std::replace(path.begin() + static_cast<std::ptrdiff_t>(prefix.size()), path.end(), '/', '\\');
        paths.emplace_back(std::move(path));
        dates.emplace_back(candidates[member].modified);
      }
      const auto count = static_cast<int64_t>(members.size());
      groups.emplace_back(engine::EncodableMap{
          {set_key::kHash, DigestToHex(digest)},
          {set_key::kFileSize, size},
          {set_key::kWastedBytes, (count - 1) * size},
          {set_key::kCount, count},
          {set_key::kPaths, std::move(paths)},
          {set_key::kDates, std::move(dates)},
      });
    }
  }
  return groups;
}

engine::EncodableValue FindDuplicates(const WideString& root) {
  return FindDuplicates(root, platform::DriveTable::Instance());
}

}  // namespace volmera_host
