// The size tree of one drive scan, built from the scanner's entries as they stream in.
//
// A drive holds millions of entries, so the tree is kept lean: one fixed-size node per distinct
// path in block-allocated arrays, every name once in a block-allocated text arena, one open
// hash index from (parent, name) to node, extensions interned. `FileNode` values are made only
// for what a screen asks for (a folder's children, the largest files).
//
// Placement follows the scan's text rules (scan_paths.h): an entry is a child of the key of its
// parent path, a drive root is its own parent, a path without a parent is kept but listed under
// no folder. Of two entries for one path the later wins. A folder's size is the one its entry
// was sent with, less what was removed beneath it since. The largest files are kept apart, as
// snapshots of the file entries, so that a bounded list can be trimmed without touching the tree.
//
// Not thread-safe: the scan feed (scan_feed.h) builds it on the background sequence and the UI
// thread reads and changes it only under the feed's lock; it is never used from two threads at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/models/file_node.h"

namespace volmera {

// One entry of the scan stream, borrowed from the decoded batch.
struct ScanEntry {
  std::string_view path;
  std::string_view name;
  int64_t sizeBytes = 0;
  bool isDirectory = false;
  std::string_view extension{};            // ignored for folders
  std::optional<int64_t> modifiedMsecs{};  // milliseconds since 1970-01-01 UTC
};

// One child of a folder as a filter sees it, borrowed from the tree.
struct TreeChild {
  std::string_view name;       // the entry's name
  std::string_view component;  // the last component of its path, as sent
  std::string_view extension;  // empty for folders
  bool isDirectory = false;
  int64_t sizeBytes = 0;
};
using ChildFilter = std::function<bool(const TreeChild&)>;

// What a view shows of one folder: its largest items and the count and size of all of them.
struct FolderItems {
  std::vector<FileNode> largest;  // largest first
  int64_t count = 0;              // every item that passed, also those beyond `largest`
  int64_t totalBytes = 0;         // their sizes
};

class ScanTree {
 public:
  ScanTree();
  ~ScanTree();
  ScanTree(const ScanTree&) = delete;
  ScanTree& operator=(const ScanTree&) = delete;

  // Forgets everything.
  void clear();
  // Which tree this is: another one for every tree made and after every clear(), so that what
  // a caller kept of a tree (a walk's handles) is never used on another.
  uint64_t identity() const { return identity_; }

  // Merges one entry. An entry with an empty path is skipped, as is one whose path is longer
  // than any file system allows (over 65535 bytes).
  void add(const ScanEntry& entry);

  // The entries stored under the key of `path` with a size above 0, largest first.
  std::vector<FileNode> childrenOf(std::string_view path) const;
  // The same entries that pass `keep` (every one when it is empty): their count and total and
  // the `limit` largest. A folder has up to hundreds of thousands of entries and a view shows a
  // few dozen, so values are made for those alone.
  FolderItems largestChildren(std::string_view path, size_t limit, const ChildFilter& keep = {}) const;

  // The same walk in slices, for a folder too big to walk at once: visits the items of `path`
  // stored with a size above 0 (not a drive root's own entry), from `*resume` (none: the first)
  // on, at most `budget` of them, and leaves in `*resume` where the next slice starts; true once
  // the last item was visited. A handle names its item until the tree is cleared.
  using ChildHandle = uint32_t;
  bool visitChildren(std::string_view path, std::optional<ChildHandle>* resume, size_t budget,
                     const std::function<void(const TreeChild& child, ChildHandle handle)>& visit) const;
  FileNode childNode(ChildHandle handle) const;

  // The item stored under its folder for `path`, as a view lists it; none for a path that has
  // no such item (never sent, removed, or a folder whose own entry has not come).
  std::optional<FileNode> itemAt(std::string_view path) const;

  // Files and folders (entries listed under a folder) and bytes.
  struct Tally {
    int64_t files = 0;
    int64_t folders = 0;
    int64_t bytes = 0;
  };

  // Removes the entry of `path` from its folder and from the largest files; for a folder also
  // everything stored beneath it. Its size leaves every folder above it, up to the root; a
  // folder whose own entry has not come yet (a scan still running) loses it when the entry
  // comes. Answers what left: the entries listed and the size of the item.
  Tally remove(std::string_view path, bool isDirectory);

  // For a stream that ended before its end (a cancelled scan): the stream is post-order, so the
  // folders above its last entry never got their own. Each becomes a folder item of what is
  // stored beneath it, and the drive root `root` the sum of its items. Answers what the tree
  // then holds: every file and folder listed under a folder, and the bytes of the root's items.
  Tally closeOpenFolders(std::string_view root);

  // The largest files: count, the first `limit` largest first, and trimming to the `keep`
  // largest.
  size_t largestFileCount() const { return largest_.size(); }
  std::vector<FileNode> largestFiles(size_t limit) const;
  void keepLargestFiles(size_t keep);

  size_t nodeCount() const { return nodeCount_; }
  // Bytes held by the tree's own structures (blocks, arena, index, side tables).
  size_t memoryBytes() const;
  // The index's entries (every node below a top-level one, also those that only the index
  // before it last grew holds yet) and the slots of the index in use.
  struct IndexFigures {
    size_t entries = 0;
    size_t slotCount = 0;
  };
  IndexFigures indexFigures() const;

 private:
  struct Node;
  struct LargestFile {
    int64_t sizeBytes;
    int64_t modifiedMsecs;
    uint32_t extension;
    uint8_t pathFlags;
  };

  Node& node(uint32_t id);
  const Node& node(uint32_t id) const;
  std::string_view nameOf(const Node& n) const;
  // The name its entry was sent with.
  std::string_view entryName(uint32_t id, const Node& n) const;
  // Stores `name` in the arena, after its length; answers where.
  uint32_t storeName(std::string_view name);
  int64_t modifiedOf(uint32_t id, const Node& n) const;
  uint32_t extensionOf(uint32_t id, const Node& n) const;
  // The entries listed under a folder count in the tally (a drive root is listed under itself
  // and does not).
  static bool counted(const Node& n);
  void count(const Node& n, int64_t by);

  uint32_t newNode(uint32_t parent, std::string_view component);
  uint32_t findChild(uint32_t parent, std::string_view component) const;
  uint32_t findOrAddChild(uint32_t parent, std::string_view component);
  uint32_t findOrAddTopLevel(std::string_view key);
  // One slot of the index: the node's id + 1 in the low kIdBits (0: a free slot) and the top
  // bits of its key's hash above them, so that a probe passes over nearly every other key
  // without reading its node. Four bytes a slot keep the index at 5 to 11 bytes an entry.
  using Slot = uint32_t;
  static constexpr unsigned kIdBits = 27;
  // The index's slots, in pages: an index of millions of slots
  // is never cleared or given back to the system at once, each of which held the UI thread for
  // tens of milliseconds. A new index is cleared a little at each addition before it is used
  // (its pages would all be touched within the first thousand additions), and the old one
  // gives its pages back one by one once the new one holds every entry.
  class Slots {
   public:
    static constexpr size_t kPageShift = 14;  // 16384 slots, 64 KiB a page
    static constexpr size_t kPageSize = size_t{1} << kPageShift;

    // `size` free slots (a power of two), their pages made when a slot of theirs is written.
    void reset(size_t size);
    // `size` slots to be cleared by prepare() before any is read or written.
    void resetUnprepared(size_t size);
    // Clears up to `count` more slots; true once every slot is free.
    bool prepare(size_t count);
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Slot operator[](size_t slot) const {
      const Slot* page = pages_[slot >> kPageShift].get();
      return page ? page[slot & (kPageSize - 1)] : Slot{};
    }
    void set(size_t slot, Slot value);
    // Gives back one more page, from the first; true once none is left.
    bool dropPage();
    size_t memoryBytes() const;

   private:
    size_t pageLength() const { return std::min(size_, kPageSize); }
    std::vector<std::unique_ptr<Slot[]>> pages_;
    size_t size_ = 0;
    size_t prepared_ = 0;  // slots cleared, from the first
    size_t dropped_ = 0;   // pages given back, from the first
  };

  // The node under `parent` named `component` in `index`; when there is none, the free slot
  // where the probe ended goes to `freeSlot`.
  uint32_t findIn(const Slots& index, uint32_t parent, std::string_view component, uint32_t hash,
                  size_t* freeSlot) const;
  static void place(Slots& index, uint32_t id, uint32_t hash);
  // One step of growing the index: clearing the next one, filling it, giving the old one back.
  void growIndex();
  // The nodes that the new index takes over at each addition, in the order of their ids (each
  // one's hash is made again from its name, read in the order it was stored): the old index is
  // left long before the new one fills.
  static constexpr size_t kRefilledPerAdd = 4;
  // Slots of the next index cleared at each addition once the index is three quarters full: it
  // is ready while the index is still under four fifths full.
  static constexpr size_t kPreparedPerAdd = 256;

  // The node of `path` (a folder path), made on demand; uses the cache of the last resolved
  // parent and its ancestors, since a post-order stream lists siblings one after another.
  uint32_t resolveParent(std::string_view path);
  // The node of `path` without making anything; kNone when the tree has no such key.
  uint32_t find(std::string_view path) const;
  uint32_t cachedParent(std::string_view path) const;

  uint32_t internExtension(std::string_view extension);
  FileNode toFileNode(uint32_t id, int64_t sizeBytes, bool isDirectory, uint32_t extension,
                      int64_t modifiedMsecs, uint8_t pathFlags) const;
  std::string keyOf(uint32_t id) const;
  bool isWithin(uint32_t id, uint32_t ancestor) const;

  uint64_t identity_ = 0;
  std::vector<std::unique_ptr<Node[]>> nodeBlocks_;
  uint32_t nodeCount_ = 0;
  std::vector<std::unique_ptr<char[]>> nameBlocks_;
  size_t nameBlockUsed_ = 0;
  Slots index_;
  size_t indexUsed_ = 0;
  // The index before it last grew: consulted for the nodes below refillEnd_ that index_ does
  // not hold yet (from refilled_ on), then given back page by page.
  Slots previous_;
  uint32_t refilled_ = 0;
  uint32_t refillEnd_ = 0;
  Slots next_;  // the bigger index being cleared, until it takes over
  std::unordered_map<std::string, uint32_t> topLevel_;
  std::unordered_map<uint32_t, std::string> nameOverrides_;  // entry names that differ from the path
  // Times a node's 32 bits of whole seconds cannot hold, and extension ids beyond its 16 bits.
  std::unordered_map<uint32_t, int64_t> timeOverrides_;
  std::unordered_map<uint32_t, uint32_t> extensionOverrides_;
  std::vector<std::string> extensions_;
  std::unordered_map<std::string, uint32_t> extensionIds_;
  std::unordered_map<uint32_t, LargestFile> largest_;
  // The entries listed under a folder, by kind.
  int64_t listedFiles_ = 0;
  int64_t listedFolders_ = 0;
  // The parent of the last entry added: in a post-order stream, it and the folders above it
  // are the ones whose own entries have not come.
  uint32_t lastParent_;
  // Bytes removed beneath a folder whose own entry, still to come, counts them.
  std::unordered_map<uint32_t, int64_t> removedBeneath_;
  // Since the last trim, the smallest file kept: a new file below it has at least `keep`
  // larger ones and would go at the next trim, so it is not kept at all.
  int64_t largestFloor_ = 0;

  std::string cachedPath_;
  std::vector<std::pair<uint32_t, uint32_t>> cachedChain_;  // (prefix length, node), shortest first
};

}  // namespace volmera
