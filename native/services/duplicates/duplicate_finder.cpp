#include "native/services/duplicates/duplicate_finder.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "native/platform/channel_folder.h"
#include "native/platform/channel_path.h"
#include "native/platform/directory_listing.h"
#include "native/platform/folder_walker.h"

namespace volmera_host {
namespace {

using platform::DirectoryListing;

// The recycle bins and the system's volume data of drives formatted by the peers' systems.
bool IsSkippedName(std::string_view name) {
  return EqualsIgnoringAsciiCase(name, "$RECYCLE.BIN") || EqualsIgnoringAsciiCase(name, "System Volume Information");
}

// Collects the candidates in the walk's order, which is depth first in listing order.
class CandidateCollector : public platform::WalkVisitor {
 public:
  std::vector<DuplicateCandidate> candidates;

  bool Enter(const platform::WalkEntry& folder) override {
    path_.emplace_back(folder.name);  // every Enter has its Leave, listed or not
    if (IsSkippedName(folder.name) || !platform::IsRepresentableName(folder.name)) return false;
    return !folder.hasStatus || visitedFolders_.emplace(folder.device, folder.inode).second;
  }
  void Leave(const platform::WalkEntry&) override { path_.pop_back(); }

  void Visit(const platform::WalkEntry& file) override {
    // A name the channel cannot carry could never be acted on by the app.
    if (!file.hasStatus || file.sizeBytes < kDuplicateMinSize || IsSkippedName(file.name) ||
        !platform::IsRepresentableName(file.name)) {
      return;
    }
    if (!seenFiles_.emplace(file.device, file.inode).second) return;  // another name of a file found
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
  std::vector<std::string> path_;
  std::set<std::pair<dev_t, ino_t>> visitedFolders_;
  std::set<std::pair<dev_t, ino_t>> seenFiles_;
};

struct Scratch {
  std::string buffer;
};

// Digests of `indices` (into `candidates`), read `limit` bytes deep on a few threads.
std::vector<std::optional<Digest>> DigestAll(const std::vector<DuplicateCandidate>& candidates,
                                            const std::vector<size_t>& indices, const std::string& nativeRoot,
                                            uint64_t limit, int threads) {
  std::vector<std::optional<Digest>> digests(indices.size());
  ParallelFor<Scratch>(indices.size(), threads, [&](size_t i, Scratch& scratch) {
    const DuplicateCandidate& file = candidates[indices[i]];
    platform::FileDescriptor fd = platform::OpenListedFileForReading(nativeRoot + "/" + file.relativePath,
                                                                     file.device, file.inode);
    if (fd.valid()) digests[i] = DigestFile(fd.get(), static_cast<uint64_t>(file.size), limit, scratch.buffer);
  });
  return digests;
}

// Splits `members` (indices into `candidates`, in discovery order) by their digests, dropping
// those without one; the groups of at least two, in ascending order of their digests.
std::vector<std::pair<Digest, std::vector<size_t>>> GroupByDigest(
    const std::vector<size_t>& members, const std::vector<std::optional<Digest>>& digestOf) {
  std::vector<size_t> order;
  for (size_t i = 0; i < members.size(); ++i) {
    if (digestOf[i]) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return *digestOf[a] < *digestOf[b]; });
  std::vector<std::pair<Digest, std::vector<size_t>>> groups;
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

std::string NativeRootOf(const WideString& root, platform::DriveTable& drives) {
  return platform::ToNativePath(WideToUtf8(root), drives).value_or(std::string());
}

}  // namespace

std::vector<DuplicateCandidate> CollectDuplicateCandidates(const WideString& root, platform::DriveTable& drives,
                                                           int readAheadThreads) {
  std::optional<DirectoryListing> folder = platform::OpenChannelFolder(WideToUtf8(root), drives);
  if (!folder) return {};
  const platform::FileDescriptor rootFd = std::move(*folder).TakeDescriptor();
  CandidateCollector collector;
  platform::WalkFolder(rootFd.get(),
                       {.maxDepth = kDuplicateMaxDepth, .kinds = platform::kWalkFiles | platform::kWalkFolders,
                        .cancel = CurrentJob().cancel, .threads = readAheadThreads},
                       collector);
  return std::move(collector.candidates);
}

engine::EncodableValue FindDuplicates(const WideString& root, platform::DriveTable& drives,
                                      const DuplicateScanOptions& options) {
  const std::vector<DuplicateCandidate> candidates = CollectDuplicateCandidates(root, drives, options.hashThreads);
  const std::string nativeRoot = NativeRootOf(root, drives);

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

  // Every pass hashes all its files at once, spread over the threads; the groups are then put
  // together in the same order a pass over one size group after another would give.
  std::vector<size_t> prefixWork;
  for (const auto& group : sizeGroups) prefixWork.insert(prefixWork.end(), group.begin(), group.end());
  const std::vector<std::optional<Digest>> prefixDigests =
      DigestAll(candidates, prefixWork, nativeRoot, kPrefixHashBytes, options.hashThreads);

  struct PrefixGroup {
    std::vector<size_t> members;
    size_t firstFull = 0;  // where its members' full digests start in fullWork
  };
  std::vector<PrefixGroup> prefixGroups;
  std::vector<size_t> fullWork;
  std::vector<std::optional<Digest>> fullDigests;
  size_t offset = 0;
  for (const auto& group : sizeGroups) {
    const std::vector<std::optional<Digest>> digests(prefixDigests.begin() + offset,
                                                     prefixDigests.begin() + offset + group.size());
    offset += group.size();
    for (auto& [digest, members] : GroupByDigest(group, digests)) {
      prefixGroups.push_back(PrefixGroup{.members = members, .firstFull = fullWork.size()});
      fullWork.insert(fullWork.end(), members.begin(), members.end());
    }
  }
  // A file no longer than the prefix was read whole by the prefix pass: its digest stands.
  std::vector<size_t> toRead;
  std::vector<size_t> readSlot(fullWork.size(), SIZE_MAX);
  for (size_t i = 0; i < fullWork.size(); ++i) {
    if (static_cast<uint64_t>(candidates[fullWork[i]].size) > kPrefixHashBytes) {
      readSlot[i] = toRead.size();
      toRead.push_back(fullWork[i]);
    }
  }
  const std::vector<std::optional<Digest>> readDigests =
      DigestAll(candidates, toRead, nativeRoot, UINT64_MAX, options.hashThreads);
  fullDigests.resize(fullWork.size());
  {
    size_t position = 0;
    std::vector<std::optional<Digest>> prefixOf(candidates.size());
    for (const auto& group : sizeGroups) {
      for (size_t member : group) prefixOf[member] = prefixDigests[position++];
    }
    for (size_t i = 0; i < fullWork.size(); ++i) {
      fullDigests[i] = readSlot[i] == SIZE_MAX ? prefixOf[fullWork[i]] : readDigests[readSlot[i]];
    }
  }

  // The root as the app spelled it, then a backslash before each name.
  std::string prefix = WideToUtf8(root);
  if (!prefix.ends_with('\\') && !prefix.ends_with('/')) prefix.push_back('\\');
  engine::EncodableList groups;
  for (const PrefixGroup& prefixGroup : prefixGroups) {
    const std::vector<std::optional<Digest>> digests(fullDigests.begin() + prefixGroup.firstFull,
                                                     fullDigests.begin() + prefixGroup.firstFull + prefixGroup.members.size());
    for (const auto& [digest, members] : GroupByDigest(prefixGroup.members, digests)) {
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
          {"hash", DigestToHex(digest)},
          {"fileSize", size},
          {"wastedBytes", (count - 1) * size},
          {"count", count},
          {"paths", std::move(paths)},
          {"dates", std::move(dates)},
      });
    }
  }
  return groups;
}

engine::EncodableValue FindDuplicates(const WideString& root) {
  return FindDuplicates(root, platform::DriveTable::Instance());
}

}  // namespace volmera_host
