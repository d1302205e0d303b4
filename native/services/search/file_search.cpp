#include "native/services/search/file_search.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "native/platform/channel_folder.h"
#include "native/platform/channel_path.h"
#include "native/platform/directory_listing.h"
#include "native/services/search/search_text.h"

namespace volmera_host {
namespace {

using platform::DirectoryListing;
using platform::ItemKind;
using platform::ListedItem;

struct QueuedFolder {
  std::string channelPath;  // ends with a separator
  std::string nativePath;
  dev_t device = 0;
  ino_t inode = 0;
};

struct Hit {
  std::string path;
  std::string name;
  int64_t size = 0;
  int64_t modified = 0;
};

struct SearchContext {
  // The walk. The busy count is changed under the queue lock only.
  std::mutex queueLock;
  std::condition_variable queueCondition;
  std::deque<QueuedFolder> folderQueue;
  int busyCount = 0;
  std::set<std::pair<dev_t, ino_t>> visited;
  std::optional<DirectoryListing> rootListing;  // opened before the pool starts
  std::atomic<bool> stop{false};

  // What a hit must match: lower-case UTF-8, which folds the same letters as the wide forms.
  std::vector<std::string> tokens;
  std::vector<std::string> extensions;
  int64_t minSize = 0;
  int64_t maxSize = 0;
  bool largestMode = false;
  size_t limit = 0;

  // What was found. In largest mode `hits` is a min-heap on size, and a file no larger than
  // its smallest (once it is full) is turned away without the lock.
  std::mutex resultsLock;
  std::unordered_set<std::string> seen;
  std::vector<Hit> hits;
  std::atomic<int64_t> admission{-1};

  std::mutex failureLock;
  std::exception_ptr failure;

  const SearchOptions* options = nullptr;
};

bool Stopped(const SearchContext& context) {
  return context.stop.load(std::memory_order_relaxed) || context.options->cancel.cancelled();
}

// An exception in one thread stops them all; the call then answers its error.
void Fail(SearchContext& context) {
  {
    std::lock_guard lock(context.failureLock);
    if (!context.failure) context.failure = std::current_exception();
  }
  context.stop = true;
}

bool SmallerHit(const Hit& a, const Hit& b) { return a.size > b.size; }  // for a min-heap

bool NameMatches(const SearchContext& context, std::string_view name) {
  if (!context.extensions.empty()) {
    const std::string extension = ToLowerCopy(ExtensionOf(name));
    if (std::find(context.extensions.begin(), context.extensions.end(), extension) == context.extensions.end()) {
      return false;
    }
  }
  if (context.tokens.empty()) return true;
  const std::string lowerName = ToLowerCopy(name);
  return std::all_of(context.tokens.begin(), context.tokens.end(),
                     [&](const std::string& token) { return lowerName.find(token) != std::string::npos; });
}

bool SizeMatches(const SearchContext& context, int64_t size) {
  return !(context.minSize > 0 && size < context.minSize) && !(context.maxSize > 0 && size > context.maxSize);
}

void Accept(SearchContext& context, Hit hit) {
  std::lock_guard lock(context.resultsLock);
  if (!context.seen.insert(hit.path).second) return;
  std::vector<Hit>& hits = context.hits;
  if (!context.largestMode) {
    hits.push_back(std::move(hit));
    if (hits.size() >= context.limit) context.stop = true;
    return;
  }
  if (hits.size() < context.limit) {
    hits.push_back(std::move(hit));
    std::push_heap(hits.begin(), hits.end(), SmallerHit);
  } else if (hit.size > hits.front().size) {  // an equal size keeps the one found first
    std::pop_heap(hits.begin(), hits.end(), SmallerHit);
    hits.back() = std::move(hit);
    std::push_heap(hits.begin(), hits.end(), SmallerHit);
  }
  if (hits.size() >= context.limit) context.admission = hits.front().size;
}

std::string ChildNativePath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.ends_with('/')) path.push_back('/');
  path.append(name);
  return path;
}

void ListFolder(SearchContext& context, const QueuedFolder& folder, std::optional<DirectoryListing> listing,
                std::vector<QueuedFolder>& subfolders) {
  if (context.options->beforeListing) context.options->beforeListing(folder.channelPath);
  if (!listing) {
    std::optional<DirectoryListing> opened =
        DirectoryListing::OpenListedFolder(folder.nativePath, folder.device, folder.inode);
    if (!opened) return;  // gone, or no longer the folder that was listed
    listing.emplace(std::move(*opened));
  }
  ListedItem item;
  while (!Stopped(context) && listing->NextName(item)) {
    if (item.kind == ItemKind::kSkipped || IsSkippedSearchName(item.name)) continue;
    // A name the channel cannot carry could never be acted on by the app.
    if (!platform::IsRepresentableName(item.name)) continue;
    if (item.kind == ItemKind::kFolder || item.typeUnknown) {
      if (!listing->Examine(item)) continue;
      if (item.kind == ItemKind::kFolder) {
        if (!item.hasStatus) continue;  // its identity cannot be told, so it cannot be reopened
        std::string channelPath = folder.channelPath + std::string(item.name);
        if (IsExcludedSystemPath(ToLowerCopy(Utf8ToWide(channelPath)))) continue;
        channelPath.push_back('\\');
        subfolders.push_back(QueuedFolder{.channelPath = std::move(channelPath),
                                          .nativePath = ChildNativePath(folder.nativePath, item.name),
                                          .device = listing->Device(),
                                          .inode = item.inode});
        continue;
      }
    }
    // Names first: they need no status query.
    if (!context.largestMode && !NameMatches(context, item.name)) continue;
    if (!item.hasStatus && !listing->Examine(item)) continue;
    if (item.kind != ItemKind::kFile || !item.hasStatus || !SizeMatches(context, item.sizeBytes)) continue;
    if (context.largestMode && item.sizeBytes <= context.admission.load(std::memory_order_relaxed)) continue;
    Accept(context, Hit{.path = folder.channelPath + std::string(item.name),
                        .name = std::string(item.name),
                        .size = item.sizeBytes,
                        .modified = item.modifiedTime});
  }
}

void SearchWorkerLoop(SearchContext& context) {
  std::unique_lock lock(context.queueLock);
  for (;;) {
    context.queueCondition.wait(
        lock, [&] { return !context.folderQueue.empty() || context.busyCount == 0 || Stopped(context); });
    if (Stopped(context) || (context.folderQueue.empty() && context.busyCount == 0)) break;
    QueuedFolder folder = std::move(context.folderQueue.front());
    context.folderQueue.pop_front();
    std::optional<DirectoryListing> listing;  // the root's, for the first folder taken
    if (context.rootListing) {
      listing.emplace(std::move(*context.rootListing));
      context.rootListing.reset();
    }
    ++context.busyCount;
    lock.unlock();

    std::vector<QueuedFolder> subfolders;
    try {
      ListFolder(context, folder, std::move(listing), subfolders);
    } catch (...) {
      Fail(context);
    }

    lock.lock();
    try {
      for (QueuedFolder& subfolder : subfolders) {
        if (context.visited.emplace(subfolder.device, subfolder.inode).second) {
          context.folderQueue.push_back(std::move(subfolder));
        }
      }
    } catch (...) {
      Fail(context);
    }
    --context.busyCount;
    context.queueCondition.notify_all();
  }
  context.queueCondition.notify_all();
}

std::vector<std::string> ToUtf8(const std::vector<WideString>& texts) {
  std::vector<std::string> out;
  for (const WideString& text : texts) out.push_back(WideToUtf8(text));
  return out;
}

engine::EncodableMap HitMap(const Hit& hit) {
  return engine::EncodableMap{{"path", hit.path},
                              {"name", hit.name},
                              {"extension", std::string(ExtensionOf(hit.name))},
                              {"sizeBytes", hit.size},
                              {"modifiedTime", hit.modified},
                              {"isDirectory", false}};
}

}  // namespace

engine::EncodableValue SearchFiles(const SearchRequest& request, platform::DriveTable& drives,
                                   const SearchOptions& options) {
  WideString root = NormalizeWindowsPath(request.root);
  if (root.empty()) root = u"C:\\";
  if (root.back() != u'\\' && root.back() != u'/') root.push_back(u'\\');

  SearchContext context;
  context.options = &options;
  context.tokens = ToUtf8(ParseQueryTokens(request.query));
  context.extensions = ToUtf8(ParseExtensionList(request.extension));
  context.minSize = request.minSize;
  context.maxSize = request.maxSize;
  context.largestMode = request.minSize > 0 && context.tokens.empty() && context.extensions.empty();
  context.limit = static_cast<size_t>(request.maxResults < 1 ? kSearchDefaultMaxResults : request.maxResults);

  const std::string channelRoot = WideToUtf8(root);
  std::optional<DirectoryListing> rootListing = platform::OpenChannelFolder(channelRoot, drives);
  if (!rootListing) return engine::EncodableList();
  context.rootListing.emplace(std::move(*rootListing));
  context.visited.emplace(context.rootListing->Device(), context.rootListing->Inode());
  context.folderQueue.push_back(QueuedFolder{.channelPath = channelRoot,
                                             .nativePath = platform::ToNativePath(channelRoot, drives).value_or("")});

  std::vector<std::thread> pool;
  try {
    for (int i = 0; i < std::max(options.threads, 1); ++i) pool.emplace_back(SearchWorkerLoop, std::ref(context));
  } catch (...) {
    Fail(context);
    {
      std::lock_guard lock(context.queueLock);
      context.queueCondition.notify_all();
    }
  }
  for (std::thread& thread : pool) thread.join();
  if (context.failure) std::rethrow_exception(context.failure);

  if (context.largestMode) {
    std::sort(context.hits.begin(), context.hits.end(), [](const Hit& a, const Hit& b) { return a.size > b.size; });
  }
  engine::EncodableList answer;
  answer.reserve(context.hits.size());
  for (const Hit& hit : context.hits) answer.emplace_back(HitMap(hit));
  return answer;
}

engine::EncodableValue SearchFiles(const SearchRequest& request) {
  return SearchFiles(request, platform::DriveTable::Instance());
}

}  // namespace volmera_host
