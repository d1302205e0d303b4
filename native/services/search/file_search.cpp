#include "native/services/search/file_search.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "native/platform/channel_folder.h"
#include "native/platform/channel_path.h"
#include "native/platform/directory_listing.h"
#include "native/platform/trash.h"
#include "native/services/search/search_text.h"

namespace volmera_host {
namespace {

using platform::DirectoryListing;
using platform::FileDescriptor;
using platform::ItemKind;
using platform::ListedItem;

// Folders kept open after their listing so that their subfolders open relative to them;
// past this many, a subfolder is opened again by its path (and checked to be the same).
constexpr int kHeldParentFolders = 256;

struct QueuedFolder {
  std::string channelPath;  // ends with a separator
  std::string nativePath;
  dev_t device = 0;
  ino_t inode = 0;
  std::shared_ptr<const FileDescriptor> parent{};  // the listed folder that holds it, when kept

  std::optional<DirectoryListing> Open() const {
    if (!parent) return DirectoryListing::OpenListedFolder(nativePath, device, inode);
    const char* name = nativePath.c_str() + nativePath.rfind('/') + 1;
    return DirectoryListing::OpenListedFolderAt(parent->get(), name, device, inode);
  }
};

// A hit in largest-files mode, before it is known to be among the largest.
struct Hit {
  std::string path;
  size_t nameAt = 0;  // where the name begins in `path`
  int64_t size = 0;
  int64_t modified = 0;
  uint64_t order = 0;  // when it was accepted: equal sizes keep the one found first
};

// What one thread found, kept apart so that a hit takes no lock. First-N hits are built
// into their answer maps at once, each with the order it was accepted in; largest-mode hits
// are a min-heap on size of at most the limit.
struct alignas(64) ThreadHits {
  std::vector<std::pair<uint64_t, engine::EncodableValue>> ordered;
  std::vector<Hit> heap;
  std::string lowerName;  // scratch for the name tests
};

struct SearchContext {
  // Counts the folders held open for their subfolders; declared before the queue, whose
  // folders let go of them when it goes.
  std::atomic<int> heldParents{0};
  // The walk. The queue, the visited set and the busy count are changed under the queue lock.
  std::mutex queueLock;
  std::condition_variable queueCondition;
  std::deque<QueuedFolder> folderQueue;
  int busyCount = 0;
  std::set<std::pair<dev_t, ino_t>> visited;
  std::optional<DirectoryListing> rootListing;  // opened before the pool starts
  std::atomic<bool> stop{false};
  // What was thrown away is no live file to find.
  platform::TrashFolders trashes;

  // What a hit must match: lower-case UTF-8, which folds the same letters as the wide forms.
  std::vector<std::string> tokens;
  std::vector<std::string> extensions;
  int64_t minSize = 0;
  int64_t maxSize = 0;
  bool largestMode = false;
  size_t limit = 0;

  // What was found, one list per thread. `accepted` numbers the hits in the order they are
  // accepted. In largest mode `admission` is a size that no hit can beat any more once some
  // thread's heap is full: the smallest in the fullest such heap.
  std::vector<ThreadHits> hits;
  std::atomic<uint64_t> accepted{0};
  std::atomic<int64_t> admission{-1};

  std::mutex failureLock;
  std::exception_ptr failure;

  const SearchOptions* options = nullptr;
};

bool Stopped(const SearchContext& context) {
  return context.stop.load(std::memory_order_relaxed) || context.options->cancel.cancelled();
}

// Sets the stop flag and wakes the threads that wait for work.
void StopAll(SearchContext& context) {
  std::lock_guard lock(context.queueLock);
  context.stop = true;
  context.queueCondition.notify_all();
}

// An exception in one thread stops them all; the call then answers its error.
void Fail(SearchContext& context) {
  {
    std::lock_guard lock(context.failureLock);
    if (!context.failure) context.failure = std::current_exception();
  }
  StopAll(context);
}

bool SmallerHit(const Hit& a, const Hit& b) {  // for a min-heap; of equal sizes the later one goes first
  return a.size != b.size ? a.size > b.size : a.order < b.order;
}

bool NameMatches(const SearchContext& context, std::string_view name, std::string& lowerName) {
  if (!context.extensions.empty()) {
    const std::string_view extension = ExtensionOf(name);
    if (std::none_of(context.extensions.begin(), context.extensions.end(),
                     [&](const std::string& wanted) { return EqualsIgnoringAsciiCase(extension, wanted); })) {
      return false;
    }
  }
  if (context.tokens.empty()) return true;
  lowerName.assign(name);
  for (char& c : lowerName) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::all_of(context.tokens.begin(), context.tokens.end(),
                     [&](const std::string& token) { return lowerName.find(token) != std::string::npos; });
}

bool SizeMatches(const SearchContext& context, int64_t size) {
  return !(context.minSize > 0 && size < context.minSize) && !(context.maxSize > 0 && size > context.maxSize);
}

engine::EncodableValue HitMap(std::string path, std::string_view name, int64_t size, int64_t modified) {
  engine::EncodableMap map;
  map.Reserve(6);  // a hundred thousand hits would otherwise hold room for two more entries each
  map.Append("path", std::move(path));
  map.Append("name", std::string(name));
  map.Append("extension", std::string(ExtensionOf(name)));
  map.Append("sizeBytes", size);
  map.Append("modifiedTime", modified);
  map.Append("isDirectory", false);
  return map;
}

void AcceptFirstN(SearchContext& context, ThreadHits& mine, const std::string& folder, const ListedItem& item) {
  const uint64_t order = context.accepted.fetch_add(1, std::memory_order_relaxed);
  if (order >= context.limit) return;  // another thread's hit reached the limit first
  std::string path = folder + std::string(item.name);
  mine.ordered.emplace_back(order, HitMap(std::move(path), item.name, item.sizeBytes, item.modifiedTime));
  if (order + 1 == context.limit) StopAll(context);
}

void AcceptLargest(SearchContext& context, ThreadHits& mine, const std::string& folder, const ListedItem& item) {
  std::vector<Hit>& heap = mine.heap;
  if (heap.size() >= context.limit && item.sizeBytes <= heap.front().size) return;  // an equal size keeps the first
  Hit hit{.path = folder + std::string(item.name),
          .nameAt = folder.size(),
          .size = item.sizeBytes,
          .modified = item.modifiedTime,
          .order = context.accepted.fetch_add(1, std::memory_order_relaxed)};
  if (heap.size() >= context.limit) {
    std::pop_heap(heap.begin(), heap.end(), SmallerHit);
    heap.back() = std::move(hit);
  } else {
    heap.push_back(std::move(hit));
  }
  std::push_heap(heap.begin(), heap.end(), SmallerHit);
  if (heap.size() < context.limit) return;
  int64_t known = context.admission.load(std::memory_order_relaxed);
  while (heap.front().size > known &&
         !context.admission.compare_exchange_weak(known, heap.front().size, std::memory_order_relaxed)) {
  }
}

std::string ChildNativePath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.ends_with('/')) path.push_back('/');
  path.append(name);
  return path;
}

void ListFolder(SearchContext& context, ThreadHits& mine, const QueuedFolder& folder,
                std::optional<DirectoryListing> listing, std::vector<QueuedFolder>& subfolders) {
  if (context.options->beforeListing) context.options->beforeListing(folder.channelPath);
  if (!listing) {
    std::optional<DirectoryListing> opened = folder.Open();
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
        if (context.trashes.Holds(item.name, listing->Device(), item.inode)) continue;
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
    if (!context.largestMode && !NameMatches(context, item.name, mine.lowerName)) continue;
    if (!item.hasStatus && !listing->Examine(item)) continue;
    if (item.kind != ItemKind::kFile || !item.hasStatus || !SizeMatches(context, item.sizeBytes)) continue;
    if (!context.largestMode) {
      AcceptFirstN(context, mine, folder.channelPath, item);
    } else if (item.sizeBytes > context.admission.load(std::memory_order_relaxed)) {
      AcceptLargest(context, mine, folder.channelPath, item);
    }
  }
  if (subfolders.empty() || context.heldParents.fetch_add(1, std::memory_order_relaxed) >= kHeldParentFolders) {
    if (!subfolders.empty()) context.heldParents.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  // Kept open for its subfolders until the last of them is opened.
  auto* held = new FileDescriptor(std::move(*listing).TakeDescriptor());
  std::shared_ptr<const FileDescriptor> parent(held, [&context](const FileDescriptor* fd) {
    delete fd;
    context.heldParents.fetch_sub(1, std::memory_order_relaxed);
  });
  for (QueuedFolder& subfolder : subfolders) subfolder.parent = parent;
}

void SearchWorkerLoop(SearchContext& context, ThreadHits& mine) {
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
      ListFolder(context, mine, folder, std::move(listing), subfolders);
    } catch (...) {
      Fail(context);
    }
    folder = {};  // lets go of its parent before waiting

    lock.lock();
    size_t queued = 0;
    try {
      for (QueuedFolder& subfolder : subfolders) {
        if (context.visited.emplace(subfolder.device, subfolder.inode).second) {
          context.folderQueue.push_back(std::move(subfolder));
          ++queued;
        }
      }
    } catch (...) {
      lock.unlock();
      Fail(context);
      lock.lock();
    }
    --context.busyCount;
    // Wake as many as there is new work for; everyone once nothing is left or the walk stops.
    if ((context.folderQueue.empty() && context.busyCount == 0) || Stopped(context)) {
      context.queueCondition.notify_all();
    } else {
      for (size_t i = 1; i < queued; ++i) context.queueCondition.notify_one();  // this thread takes one itself
    }
  }
  context.queueCondition.notify_all();
}

std::vector<std::string> ToUtf8(const std::vector<WideString>& texts) {
  std::vector<std::string> out;
  for (const WideString& text : texts) out.push_back(WideToUtf8(text));
  return out;
}

// The threads' first-N hits in the order they were accepted.
engine::EncodableList MergeInOrder(std::vector<ThreadHits>& hits) {
  size_t total = 0;
  for (const ThreadHits& mine : hits) total += mine.ordered.size();
  engine::EncodableList answer;
  answer.reserve(total);
  std::vector<size_t> next(hits.size(), 0);
  for (size_t taken = 0; taken < total; ++taken) {
    size_t from = hits.size();
    for (size_t i = 0; i < hits.size(); ++i) {
      if (next[i] < hits[i].ordered.size() &&
          (from == hits.size() || hits[i].ordered[next[i]].first < hits[from].ordered[next[from]].first)) {
        from = i;
      }
    }
    answer.push_back(std::move(hits[from].ordered[next[from]++].second));
  }
  return answer;
}

// The largest of all threads' heaps, biggest first.
engine::EncodableList MergeLargest(std::vector<ThreadHits>& hits, size_t limit) {
  std::vector<Hit> all;
  for (ThreadHits& mine : hits) std::move(mine.heap.begin(), mine.heap.end(), std::back_inserter(all));
  std::sort(all.begin(), all.end(), [](const Hit& a, const Hit& b) {
    return a.size != b.size ? a.size > b.size : a.order < b.order;
  });
  if (all.size() > limit) all.resize(limit);
  engine::EncodableList answer;
  answer.reserve(all.size());
  for (Hit& hit : all) {
    const std::string name = hit.path.substr(hit.nameAt);
    answer.push_back(HitMap(std::move(hit.path), name, hit.size, hit.modified));
  }
  return answer;
}

}  // namespace

engine::EncodableValue SearchFiles(const SearchRequest& request, platform::DriveTable& drives,
                                   const SearchOptions& options) {
  WideString root = NormalizeWindowsPath(request.root);
  if (root.empty()) root = u"C:\\";
  if (root.back() != u'\\' && root.back() != u'/') root.push_back(u'\\');

  SearchContext context;
  context.options = &options;
  context.trashes = platform::TrashFolders::Find();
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

  const int threads = std::max(options.threads, 1);
  context.hits.resize(static_cast<size_t>(threads));
  std::vector<std::thread> pool;
  try {
    for (int i = 0; i < threads; ++i) {
      pool.emplace_back(SearchWorkerLoop, std::ref(context), std::ref(context.hits[static_cast<size_t>(i)]));
    }
  } catch (...) {
    Fail(context);
  }
  for (std::thread& thread : pool) thread.join();
  if (context.failure) std::rethrow_exception(context.failure);

  return context.largestMode ? MergeLargest(context.hits, context.limit) : MergeInOrder(context.hits);
}

engine::EncodableValue SearchFiles(const SearchRequest& request) {
  return SearchFiles(request, platform::DriveTable::Instance());
}

}  // namespace volmera_host
