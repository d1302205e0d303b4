#include "native/services/search/file_search.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "native/platform/channel_folder.h"
#include "native/platform/channel_path.h"
#include "native/platform/directory_listing.h"
#include "native/platform/folder_walker.h"
#include "native/platform/trash.h"
#include "native/services/search/search_text.h"

namespace volmera_host {
namespace {

// A hit as the walk keeps it; its answer map is built only once the walk is over.
struct Hit {
  std::string path;   // its channel path
  size_t nameAt = 0;  // where the name begins in `path`
  int64_t size = 0;
  int64_t modified = 0;
  uint64_t order = 0;  // when it was found
};

// Whether `a` comes before `b` in a largest-files answer: bigger first, of equal sizes the one
// found first. As the order of a heap, its front is the hit to let go first.
bool Before(const Hit& a, const Hit& b) { return a.size != b.size ? a.size > b.size : a.order < b.order; }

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

// Takes the walk's files in its order, on the calling thread: the first `limit` matches, or in
// largest mode a min-heap of the `limit` largest. Stops the walk through its own token, at the
// limit or once the job is cancelled; what it throws is kept and stops the walk too, which must
// not be left by an exception.
class HitCollector final : public platform::WalkVisitor {
 public:
  HitCollector(const Criteria& criteria, const SearchOptions& options, std::string channelRoot, bool largestMode,
               size_t limit, platform::CancelToken walkCancel)
      : criteria_(criteria),
        options_(options),
        largestMode_(largestMode),
        limit_(limit),
        walkCancel_(std::move(walkCancel)),
        folder_(std::move(channelRoot)),
        folderEnds_{folder_.size()},
        trashes_(platform::TrashFolders::Find()) {}

  void Visit(const platform::WalkEntry& file) override {
    if (Stopping() || !file.hasStatus || !criteria_.NameMatches(file.name) || !criteria_.SizeMatches(file.sizeBytes)) {
      return;
    }
    try {
      if (largestMode_) {
        AcceptLargest(file);
      } else {
        hits_.push_back(MakeHit(file));
        if (hits_.size() >= limit_) walkCancel_.Cancel();
      }
    } catch (...) {
      Fail();
    }
  }

  bool Enter(const platform::WalkEntry& folder) override {
    if (Stopping() || IsSkippedSearchName(folder.name) || !platform::IsRepresentableName(folder.name)) return false;
    // What was thrown away is no live file to find.
    if (trashes_.Holds(folder.name, folder.device, folder.inode)) return false;
    const size_t end = folder_.size();
    try {
      folder_.append(folder.name);
      bool enter = !IsExcludedSystemPath(ToLowerCopy(Utf8ToWide(folder_)));
      folder_.push_back('\\');
      if (enter && options_.beforeListing) options_.beforeListing(folder_);
      enter = enter && !Stopping();
      if (enter) folderEnds_.push_back(folder_.size());
      if (!enter) folder_.resize(end);
      return enter;
    } catch (...) {
      folder_.resize(end);
      Fail();
      return false;
    }
  }

  // By depth, so that a folder turned down in Enter (which still gets its Leave) changes nothing.
  void Leave(const platform::WalkEntry& folder) override {
    const auto depth = static_cast<size_t>(folder.depth);
    if (folderEnds_.size() <= depth) return;
    folderEnds_.resize(depth);
    folder_.resize(folderEnds_.back());
  }

  // The answer, biggest first in largest mode, otherwise in the walk's order; throws what the
  // walk was stopped by.
  engine::EncodableList TakeAnswer() {
    if (failure_) std::rethrow_exception(failure_);
    if (largestMode_) std::sort_heap(hits_.begin(), hits_.end(), Before);
    engine::EncodableList answer;
    answer.reserve(hits_.size());
    for (; !hits_.empty(); hits_.pop_front()) {  // each hit goes as its map comes
      Hit& hit = hits_.front();
      std::string name = hit.path.substr(hit.nameAt);
      std::string extension(ExtensionOf(name));
      engine::EncodableMap map;
      map.Reserve(6);  // a hundred thousand hits would otherwise hold room for two more entries each
      map.Append("path", std::move(hit.path));
      map.Append("name", std::move(name));
      map.Append("extension", std::move(extension));
      map.Append("sizeBytes", hit.size);
      map.Append("modifiedTime", hit.modified);
      map.Append("isDirectory", false);
      answer.push_back(std::move(map));
    }
    return answer;
  }

 private:
  // Whether the walk is to stop; a cancelled job stops it from here on.
  bool Stopping() {
    if (options_.cancel.cancelled()) walkCancel_.Cancel();
    return walkCancel_.cancelRequested();
  }
  void Fail() {
    failure_ = std::current_exception();
    walkCancel_.Cancel();
  }

  Hit MakeHit(const platform::WalkEntry& file) {
    std::string path;
    path.reserve(folder_.size() + file.name.size());
    path.append(folder_).append(file.name);
    return Hit{.path = std::move(path),
               .nameAt = folder_.size(),
               .size = file.sizeBytes,
               .modified = file.modifiedTime,
               .order = found_++};
  }

  void AcceptLargest(const platform::WalkEntry& file) {
    if (hits_.size() >= limit_ && file.sizeBytes <= hits_.front().size) return;  // an equal size keeps the first
    Hit hit = MakeHit(file);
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
  const platform::CancelToken walkCancel_;
  // The channel path of the folder the walk is in, ending with a separator, and where it ended
  // in each folder entered on the way down to it (the root's first).
  std::string folder_;
  std::vector<size_t> folderEnds_;
  platform::TrashFolders trashes_;
  std::deque<Hit> hits_;  // grows without copying; its blocks go as the answer is built
  uint64_t found_ = 0;
  std::exception_ptr failure_;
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

  // The walk's own token: the job's stays the job's, and the limit stops this walk alone.
  const platform::CancelToken walkCancel;
  HitCollector collector(criteria, options, channelRoot, largestMode, limit, walkCancel);
  platform::WalkOptions walk{.kinds = platform::kWalkFiles, .cancel = walkCancel, .threads = std::max(options.threads, 0)};
  // Names first: a file whose name cannot match needs no status query.
  walk.examineFile = [&criteria](std::string_view name) { return criteria.NameMatches(name); };
  platform::WalkFolder(rootFd.get(), walk, collector);
  return collector.TakeAnswer();
}

engine::EncodableValue SearchFiles(const SearchRequest& request) {
  return SearchFiles(request, platform::DriveTable::Instance());
}

}  // namespace volmera_host
