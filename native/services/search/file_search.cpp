#include "native/services/search/file_search.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/channel_contract.h"
#include "native/platform/channel_folder.h"
#include "native/platform/channel_path.h"
#include "native/platform/directory_listing.h"
#include "native/platform/level_walk.h"
#include "native/platform/trash.h"
#include "native/services/search/search_text.h"

namespace volmera_host {
namespace {

namespace hit = engine::channel::search_hit;

// A hit of largest mode as the heap keeps it; its answer map is built once the walk is over.
struct Hit {
  std::string path;   // its channel path
  size_t nameAt = 0;  // where the name begins in `path`
  int64_t size = 0;
  int64_t allocated = 0;
  int64_t modified = 0;
  uint64_t order = 0;  // when it was found
};

// Whether `a` comes before `b` in a largest-files answer: what it holds on disk first, then its
// length, then the one found first. As the order of a heap, its front is the hit to let go first.
bool Before(const Hit& a, const Hit& b) {
  if (a.allocated != b.allocated) return a.allocated > b.allocated;
  return a.size != b.size ? a.size > b.size : a.order < b.order;
}

// Whether `name` holds `lowerToken` with the name's ASCII letters folded to lower case.
bool HoldsFolded(std::string_view name, std::string_view lowerToken) {
  const auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::search(name.begin(), name.end(), lowerToken.begin(), lowerToken.end(),
                     [&](char n, char t) { return folded(n) == t; }) != name.end();
}

// What a hit must match: lower-case UTF-8, which folds the same letters as the wide forms.
struct Criteria {
  std::vector<std::string> tokens;
  std::vector<std::string> extensions;
  int64_t minSize = 0;
  int64_t maxSize = 0;

  // Changes nothing, so the walk's threads may ask it at once about the files they list.
  bool NameMatches(std::string_view name) const {
    // A name the channel cannot carry could never be acted on by the app.
    if (IsSkippedSearchName(name) || !platform::IsRepresentableName(name)) return false;
    if (!extensions.empty()) {
      const std::string_view extension = ExtensionOf(name);
      if (std::none_of(extensions.begin(), extensions.end(),
                       [&](const std::string& wanted) { return EqualsIgnoringAsciiCase(extension, wanted); })) {
        return false;
      }
    }
    return std::all_of(tokens.begin(), tokens.end(), [&](const std::string& token) { return HoldsFolded(name, token); });
  }
  bool SizeMatches(int64_t size) const {
    return !(minSize > 0 && size < minSize) && !(maxSize > 0 && size > maxSize);
  }
};

// Takes the walk's files as it meets them, nearest the root first: the first `limit` matches,
// or in largest mode a min-heap of the `limit` largest. Its calls come one at a time from any
// of the walk's threads; what it throws ends the walk and reaches the caller.
class HitCollector final : public platform::LevelVisitor {
 public:
  HitCollector(const Criteria& criteria, const SearchOptions& options, std::string channelRoot, bool largestMode,
               size_t limit)
      : criteria_(criteria),
        options_(options),
        largestMode_(largestMode),
        limit_(limit),
        root_(std::move(channelRoot)),
        trashes_(platform::TrashFolders::Find()) {}

  bool Enter(const platform::WalkEntry& folder, std::string_view path) override {
    if (IsSkippedSearchName(folder.name) || !platform::IsRepresentableName(folder.name)) return false;
    // What was thrown away is no live file to find.
    if (trashes_.Holds(folder.name, folder.device, folder.inode)) return false;
    std::string channelFolder = ChannelFolder(path);
    channelFolder.pop_back();
    if (IsExcludedSystemPath(ToLowerCopy(Utf8ToWide(channelFolder)))) return false;
    channelFolder.push_back('\\');
    if (options_.beforeListing) options_.beforeListing(channelFolder);
    return true;
  }

  // The walk examined only files whose names match. The largest files are those that hold the
  // most on disk, what deleting them frees; a search by name weighs a file by its length.
  bool Visit(const platform::WalkEntry& file, std::string_view folderPath) override {
    if (largestMode_) {
      if (criteria_.SizeMatches(file.allocatedBytes)) AcceptLargest(file, folderPath);
      return true;
    }
    if (!criteria_.SizeMatches(file.sizeBytes)) return true;
    // With threads, a deeper level's hits may come before the last of a shallower one's.
    const auto depth = static_cast<size_t>(file.depth);
    if (depth >= cutoff_) return false;
    if (byDepth_.size() <= depth) byDepth_.resize(depth + 1);
    Encode(byDepth_[depth], ChannelFolder(folderPath), file.name, file.sizeBytes, file.allocatedBytes, file.modifiedTime);
    if (++held_ >= limit_) Cut();
    return depth < cutoff_;
  }

  // The answer, biggest first in largest mode, otherwise the nearest hits, level by level, each
  // level's in the order they were found.
  engine::EncodableValue TakeAnswer() {
    engine::EncodedList answer;
    if (largestMode_) {
      std::sort_heap(hits_.begin(), hits_.end(), Before);
      for (const Hit& hit : hits_) {
        Encode(answer, std::string_view(hit.path).substr(0, hit.nameAt), std::string_view(hit.path).substr(hit.nameAt),
               hit.size, hit.allocated, hit.modified);
      }
      hits_.clear();
      return answer;
    }
    for (engine::EncodedList& level : byDepth_) answer.Append(std::move(level));
    answer.Truncate(limit_);
    return answer;
  }

 private:
  // Appends the hit's map to the answer, already encoded: a map per hit, kept to the end, would
  // take several times the room. One map is filled in place for every hit.
  void Encode(engine::EncodedList& list, std::string_view folder, std::string_view name, int64_t size,
              int64_t allocated, int64_t modified) {
    if (hitMap_.empty()) {
      for (const char* key : {hit::kPath, hit::kName, hit::kExtension}) hitMap_.Append(key, std::string());
      hitMap_.Append(hit::kSizeBytes, int64_t{0});
      hitMap_.Append(hit::kAllocatedBytes, int64_t{0});
      hitMap_.Append(hit::kModifiedTime, int64_t{0});
      hitMap_.Append(hit::kIsDirectory, false);
    }
    hitMap_.Find(hit::kPath)->As<std::string>()->assign(folder).append(name);
    hitMap_.Find(hit::kName)->As<std::string>()->assign(name);
    hitMap_.Find(hit::kExtension)->As<std::string>()->assign(ExtensionOf(name));
    *hitMap_.Find(hit::kSizeBytes) = size;
    *hitMap_.Find(hit::kAllocatedBytes) = allocated;
    *hitMap_.Find(hit::kModifiedTime) = modified;
    list.Append(hitMap_);
  }

  // The first depth whose hits, with those above it, make the limit: the answer lies at it and
  // above, so what was found below it is let go.
  void Cut() {
    size_t held = 0;
    for (size_t depth = 0; depth < byDepth_.size(); ++depth) {
      held += byDepth_[depth].size();
      if (held >= limit_) {
        cutoff_ = depth;
        byDepth_.resize(depth + 1);
        held_ = held;
        return;
      }
    }
  }

  // The channel path of the folder at `path` below the root, ending with a separator; the last
  // one asked for is kept, as files of one folder come together.
  const std::string& ChannelFolder(std::string_view path) {
    if (path != lastPath_ || channelFolder_.empty()) {
      lastPath_.assign(path);
      channelFolder_ = root_;
      for (const char c : path) channelFolder_.push_back(c == '/' ? '\\' : c);
      if (!path.empty()) channelFolder_.push_back('\\');
    }
    return channelFolder_;
  }

  Hit MakeHit(const platform::WalkEntry& file, std::string_view folderPath) {
    const std::string& folder = ChannelFolder(folderPath);
    std::string path;
    path.reserve(folder.size() + file.name.size());
    path.append(folder).append(file.name);
    return Hit{.path = std::move(path),
               .nameAt = folder.size(),
               .size = file.sizeBytes,
               .allocated = file.allocatedBytes,
               .modified = file.modifiedTime,
               .order = found_++};
  }

  void AcceptLargest(const platform::WalkEntry& file, std::string_view folderPath) {
    // Equal in both sizes to the least kept, the first found stays.
    if (hits_.size() >= limit_ && std::pair(file.allocatedBytes, file.sizeBytes) <=
                                      std::pair(hits_.front().allocated, hits_.front().size)) {
      return;
    }
    Hit hit = MakeHit(file, folderPath);
    if (hits_.size() >= limit_) {
      std::pop_heap(hits_.begin(), hits_.end(), Before);
      hits_.back() = std::move(hit);
    } else {
      hits_.push_back(std::move(hit));
    }
    std::push_heap(hits_.begin(), hits_.end(), Before);
  }

  const Criteria& criteria_;
  const SearchOptions& options_;
  const bool largestMode_;
  const size_t limit_;
  const std::string root_;  // the root's channel path, ending with a separator
  std::string lastPath_;
  std::string channelFolder_;
  platform::TrashFolders trashes_;
  std::vector<Hit> hits_;  // largest mode: a min-heap of at most `limit_`
  uint64_t found_ = 0;
  engine::EncodableMap hitMap_;
  std::vector<engine::EncodedList> byDepth_;  // the hits by their depth below the root
  size_t held_ = 0;                           // in byDepth_
  size_t cutoff_ = SIZE_MAX;                  // no hit at this depth or deeper is wanted

};

std::vector<std::string> ToUtf8(const std::vector<WideString>& texts) {
  std::vector<std::string> out;
  for (const WideString& text : texts) out.push_back(WideToUtf8(text));
  return out;
}

}  // namespace

engine::EncodableValue SearchFiles(const SearchRequest& request, platform::DriveTable& drives,
                                   const SearchOptions& options) {
  WideString root = NormalizeWindowsPath(request.root);
  if (root.empty()) root = u"C:\\";
  if (root.back() != u'\\' && root.back() != u'/') root.push_back(u'\\');

  const Criteria criteria{.tokens = ToUtf8(ParseQueryTokens(request.query)),
                          .extensions = ToUtf8(ParseExtensionList(request.extension)),
                          .minSize = request.minSize,
                          .maxSize = request.maxSize};
  const bool largestMode = request.minSize > 0 && criteria.tokens.empty() && criteria.extensions.empty();
  const size_t limit = static_cast<size_t>(request.maxResults < 1 ? kSearchDefaultMaxResults : request.maxResults);

  const std::string channelRoot = WideToUtf8(root);
  std::optional<platform::DirectoryListing> rootListing = platform::OpenChannelFolder(channelRoot, drives);
  if (!rootListing) return engine::EncodableList();
  const platform::FileDescriptor rootFd = std::move(*rootListing).TakeDescriptor();
  if (options.beforeListing) options.beforeListing(channelRoot);

  HitCollector collector(criteria, options, channelRoot, largestMode, limit);
  platform::LevelWalkOptions walk{.cancel = options.cancel, .progress = options.progress,
                                  .threads = std::max(options.threads - 1, 0)};
  // Names first: a file whose name cannot match needs no status query.
  walk.examineFile = [&criteria](std::string_view name) { return criteria.NameMatches(name); };
  platform::WalkLevels(rootFd.get(), walk, collector);
  return collector.TakeAnswer();
}

engine::EncodableValue SearchFiles(const SearchRequest& request) {
  return SearchFiles(request, platform::DriveTable::Instance());
}

}  // namespace volmera_host
