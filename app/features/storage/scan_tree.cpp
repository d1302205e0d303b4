/*
 * Keeps scanned entries as a compact tree. Nodes sit in blocks of 16384, names in 1 MiB arena
 * blocks, and a hash index maps (parent id, path component) to a child's id, while drive roots and
 * other parentless keys live in topLevel_. add() resolves an entry's parent path through a cache
 * of the last path's ancestors, makes placeholder folders for components not yet sent, and stores
 * size, time, extension and flags, putting values that do not fit a node in side maps. Queries
 * (largestChildren, visitChildren, itemAt, largestFiles) rebuild paths from the parent chain.
 * remove() takes items out of their folders' lists, and closeOpenFolders() sums the placeholders
 * left on the last parent chain once entries stop.
 */
#include "app/features/storage/scan_tree.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>

#include "app/features/storage/scan_paths.h"
#include "engine/saturating_numbers.h"

namespace volmera {
namespace {

// Marks an absent id everywhere: no parent (a top-level node), no first child, the end of a
// sibling list, or a lookup that found nothing.
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
// The "no modification time" value in milliseconds: modifiedOf returns it for kNoSeconds, and
// toFileNode then leaves modifiedTime unset.
constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();
// A node's time: whole seconds, or one of these.
constexpr int32_t kNoSeconds = std::numeric_limits<int32_t>::min();
// A time that is not whole seconds or falls outside int32 seconds goes to timeOverrides_ in full:
// 1500 ms goes there, while 12000 ms is stored as 12.
constexpr int32_t kSecondsElsewhere = kNoSeconds + 1;  // in timeOverrides_
// Extension ids of 0xFFFF or more do not fit the node's 16 bits, so the node holds this marker and
// extensionOverrides_ holds the id.
constexpr uint16_t kExtensionElsewhere = 0xFFFF;       // in extensionOverrides_

// Ids stay below this so that id + 1 fits a slot's id bits, with 0 left to mean a free slot.
constexpr uint32_t kMaxNodes = (uint32_t{1} << 27) - 1;  // ids + 1 fill a slot's kIdBits
// node(id) splits an id into block and offset: id 20000 is block 1, offset 3616.
constexpr uint32_t kNodeBlockShift = 14;  // 16384 nodes a block
constexpr uint32_t kNodeBlockSize = 1u << kNodeBlockShift;
constexpr uint32_t kNameBlockShift = 20;  // 1 MiB of names a block
constexpr size_t kNameBlockSize = size_t{1} << kNameBlockShift;
// A name offset is 32 bits, block index above offset, so at most 4096 blocks (4 GiB of names) can
// be addressed; add stops storing entries once that many exist.
constexpr size_t kMaxNameBlocks = size_t{1} << (32 - kNameBlockShift);
// Entries with longer paths are dropped by add; the node limit also keeps this much headroom.
constexpr size_t kMaxPath = 0xFFFF;  // the longest path any file system allows

// Node flags.
constexpr uint8_t kDirectory = 1;
// Only listed nodes appear in folder lists, sums and counts; remove clears this flag.
constexpr uint8_t kListed = 2;  // stored under its parent's key (a drive root: under its own)
// Set when nameOverrides_ holds the entry's own name for this node.
constexpr uint8_t kRenamed = 4;  // its entry's name differs from its path's last component
// An entry was stored for it; without, it is a folder named only by the paths beneath it.
constexpr uint8_t kArrived = 8;

// How an entry's path differs from its key, so the path can be given back exactly as sent.
constexpr uint8_t kLetterUpper = 1;
// toFileNode appends a '\' to the rebuilt path when this is set.
constexpr uint8_t kTrailingSeparator = 2;

// True for paths starting with a letter and ':', in either case.
bool hasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Records what the key loses so toFileNode can restore it: an upper-case drive letter sets
// kLetterUpper, and a trimmed trailing separator sets kTrailingSeparator.
uint8_t pathFlagsOf(std::string_view path, std::string_view trimmed) {
  uint8_t flags = 0;
  if (hasDriveLetter(path) && path[0] >= 'A' && path[0] <= 'Z') flags |= kLetterUpper;
  if (trimmed.size() != path.size()) flags |= kTrailingSeparator;
  return flags;
}

// The path without the one trailing "\" that its key drops.
std::string_view trimmedPath(std::string_view path) {
  // Only one '\' goes, and only when scan_paths::longerThanThreeCharacters holds; otherwise the
  // path stays as it is.
  if (!path.empty() && path.back() == '\\' && scan_paths::longerThanThreeCharacters(path)) {
    path.remove_suffix(1);
  }
  return path;
}

// The last component of `path` below `parent` (a prefix given by scan_paths::parentPath): what
// follows the parent's key and the separator between them.
std::string_view componentBelow(std::string_view trimmed, std::string_view parent) {
  // The offset skips the parent's key and one separator, unless that key already ends in '\'; for
  // parent "C:\a" and path "C:\a\b" the offset is 5 and the component "b". The min keeps a
  // too-short path at an empty component rather than out of range.
  const size_t parentKeyLength = trimmedPath(parent).size();
  const bool parentEndsInSeparator = parentKeyLength > 0 && parent[parentKeyLength - 1] == '\\';
  const size_t offset = std::min(trimmed.size(), parentKeyLength + (parentEndsInSeparator ? 0 : 1));
  return trimmed.substr(offset);
}

// parentPath gave back a prefix as long as the trimmed path itself: the path is its own parent, so
// it is handled as top-level like a path with no parent.
bool isSelfParent(std::string_view trimmed, std::string_view parent) {
  return parent.size() == trimmed.size();
}

// Mixes the component's hash with the parent id (plus 1, so parent 0 still changes it) and
// scrambles the bits; findIn uses the low bits to pick the first slot and the bits above kIdBits
// as a tag.
uint32_t hashOf(uint32_t parent, std::string_view component) {
  uint64_t h = std::hash<std::string_view>{}(component) ^ (uint64_t{parent} + 1) * 0x9E3779B97F4A7C15ULL;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ULL;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

// 32 bytes a node: children form a singly linked list through firstChild and nextSibling, newest
// first, since newNode pushes at the front.
struct ScanTree::Node {
  int64_t sizeBytes;
  int32_t modifiedSeconds;  // kNoSeconds, kSecondsElsewhere or since 1970
  uint32_t parent;
  uint32_t firstChild;
  uint32_t nextSibling;
  uint32_t nameOffset;  // of its length in the arena, its bytes after it
  uint16_t extension;
  uint8_t flags;
  uint8_t pathFlags;
};

ScanTree::ScanTree() {
  // Millions of nodes per drive: the tree's memory budget rests on this size.
  static_assert(sizeof(Node) <= 32);
  // Every constructed tree starts from the same state that clear() gives a reused one.
  clear();
}
ScanTree::~ScanTree() = default;

void ScanTree::clear() {
  static std::atomic<uint64_t> trees{0};
  // A process-wide counter gives each tree, and each clear, a number not handed out before.
  identity_ = ++trees;
  nodeBlocks_.clear();
  nodeCount_ = 0;
  nameBlocks_.clear();
  // Marks the (absent) current block as full, so storeName opens the first block.
  nameBlockUsed_ = kNameBlockSize;  // the first name opens a block
  // The index starts prepared with 1024 slots; its size stays a power of two, since findIn and
  // place mask with size - 1.
  index_.reset(1024);
  indexUsed_ = 0;
  // No growth in progress: the old index empty, nothing to refill, no next index being cleared.
  previous_.reset(0);
  refilled_ = 0;
  refillEnd_ = 0;
  next_.reset(0);
  topLevel_.clear();
  nameOverrides_.clear();
  timeOverrides_.clear();
  extensionOverrides_.clear();
  // Extension id 0 stands for none: directories and files without an extension get it.
  extensions_.assign(1, std::string());
  extensionIds_.clear();
  largest_.clear();
  largestFloor_ = 0;
  listedFiles_ = 0;
  listedFolders_ = 0;
  lastParent_ = kNone;
  removedBeneath_.clear();
  cachedPath_.clear();
  cachedChain_.clear();
}

ScanTree::Node& ScanTree::node(uint32_t id) {
  return nodeBlocks_[id >> kNodeBlockShift][id & (kNodeBlockSize - 1)];
}

const ScanTree::Node& ScanTree::node(uint32_t id) const {
  return nodeBlocks_[id >> kNodeBlockShift][id & (kNodeBlockSize - 1)];
}

// A name's length goes before it in the arena, in 7-bit groups, low first (one byte for a name
// under 128 bytes, three at most).
std::string_view ScanTree::nameOf(const Node& n) const {
  // Reads the varint length and returns the bytes that follow; a length of 300 is stored as 0xAC
  // 0x02. A record never spans two blocks, so the bytes are contiguous.
  const auto* at = reinterpret_cast<const unsigned char*>(nameBlocks_[n.nameOffset >> kNameBlockShift].get() +
                                                          (n.nameOffset & (kNameBlockSize - 1)));
  size_t length = 0;
  for (unsigned shift = 0;; shift += 7) {
    const unsigned char byte = *at++;
    length |= size_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) break;
  }
  return std::string_view(reinterpret_cast<const char*>(at), length);
}

// Writes the length as a varint, low 7 bits first with the high bit meaning more follows; three
// bytes hold up to 21 bits, more than any component of a kMaxPath path needs.
uint32_t ScanTree::storeName(std::string_view name) {
  unsigned char length[3];
  size_t lengthBytes = 0;
  for (size_t rest = name.size();; rest >>= 7) {
    length[lengthBytes++] = static_cast<unsigned char>((rest & 0x7F) | (rest >= 0x80 ? 0x80 : 0));
    if (rest < 0x80) break;
  }
  // A record that does not fit the rest of the block starts a new block and leaves that rest
  // unused; a fresh block holds any record, as 65535 plus 3 bytes is far below 1 MiB.
  if (nameBlockUsed_ + lengthBytes + name.size() > kNameBlockSize) {
    nameBlocks_.push_back(std::make_unique_for_overwrite<char[]>(kNameBlockSize));
    nameBlockUsed_ = 0;
  }
  // Packs the block index above the 20 offset bits, which nameOf splits apart again.
  const auto offset = static_cast<uint32_t>(((nameBlocks_.size() - 1) << kNameBlockShift) + nameBlockUsed_);
  char* at = nameBlocks_.back().get() + nameBlockUsed_;
  std::memcpy(at, length, lengthBytes);
  if (!name.empty()) std::memcpy(at + lengthBytes, name.data(), name.size());
  nameBlockUsed_ += lengthBytes + name.size();
  return offset;
}

// Milliseconds for the node's time: 12 stored seconds give 12000, and an override is read from
// timeOverrides_ as stored.
int64_t ScanTree::modifiedOf(uint32_t id, const Node& n) const {
  if (n.modifiedSeconds == kNoSeconds) return kNoTime;
  if (n.modifiedSeconds == kSecondsElsewhere) return timeOverrides_.find(id)->second;
  return int64_t{n.modifiedSeconds} * 1000;
}

uint32_t ScanTree::extensionOf(uint32_t id, const Node& n) const {
  return n.extension == kExtensionElsewhere ? extensionOverrides_.find(id)->second : n.extension;
}

// Counted in the totals: an entry that arrived, is listed, and has a parent; top-level nodes, a
// drive root included, never are.
bool ScanTree::counted(const Node& n) {
  return (n.flags & kArrived) && (n.flags & kListed) && n.parent != kNone;
}

// add calls this with -1 before changing a node and +1 after, so re-sending an entry shifts the
// counts only when its kind or listing changed.
void ScanTree::count(const Node& n, int64_t by) {
  if (!counted(n)) return;
  ((n.flags & kDirectory) ? listedFolders_ : listedFiles_) += by;
}

// A new node is a placeholder: size 0, no time, no flags, until add stores an entry for it.
uint32_t ScanTree::newNode(uint32_t parent, std::string_view component) {
  const uint32_t id = nodeCount_++;
  // The block is left uninitialized: every node is assigned in full at the next lines before it is
  // read.
  if ((id & (kNodeBlockSize - 1)) == 0) nodeBlocks_.push_back(std::make_unique_for_overwrite<Node[]>(kNodeBlockSize));
  const uint32_t nameOffset = storeName(component);
  Node& n = node(id);
  n = Node{0, kNoSeconds, parent, kNone, kNone, nameOffset, 0, 0, 0};
  if (parent != kNone) {
    Node& p = node(parent);
    n.nextSibling = p.firstChild;
    p.firstChild = id;
  }
  return id;
}

// A reset index counts as fully prepared: pages are absent and set() creates them zeroed on first
// write.
void ScanTree::Slots::reset(size_t size) {
  resetUnprepared(size);
  prepared_ = size;
}

// Size only, nothing cleared: prepare() must clear every slot before the index may be used.
void ScanTree::Slots::resetUnprepared(size_t size) {
  size_ = size;
  prepared_ = 0;
  dropped_ = 0;
  pages_.clear();
  pages_.resize((size + kPageSize - 1) >> kPageShift);
}

// Clears up to `count` slots, allocating pages as it goes, so the bigger index is zeroed a part
// per addition; true once all slots are clear.
bool ScanTree::Slots::prepare(size_t count) {
  while (count > 0 && prepared_ < size_) {
    std::unique_ptr<Slot[]>& page = pages_[prepared_ >> kPageShift];
    if (!page) page = std::make_unique_for_overwrite<Slot[]>(pageLength());  // cleared here, a part at a time
    const size_t offset = prepared_ & (kPageSize - 1);
    const size_t cleared = std::min(count, pageLength() - offset);
    std::memset(static_cast<void*>(page.get() + offset), 0, cleared * sizeof(Slot));
    prepared_ += cleared;
    count -= cleared;
  }
  return prepared_ == size_;
}

// A page missing here belongs to an index made by reset(), so it starts zeroed, every slot free.
void ScanTree::Slots::set(size_t slot, Slot value) {
  std::unique_ptr<Slot[]>& page = pages_[slot >> kPageShift];
  if (!page) page = std::make_unique<Slot[]>(pageLength());  // zeroed: every slot free
  page[slot & (kPageSize - 1)] = value;
}

// Frees the old index one page per call; true when none is left.
bool ScanTree::Slots::dropPage() {
  if (dropped_ < pages_.size()) pages_[dropped_++].reset();
  return dropped_ == pages_.size();
}

size_t ScanTree::Slots::memoryBytes() const {
  size_t bytes = pages_.capacity() * sizeof(pages_[0]);
  for (const auto& page : pages_) bytes += page ? pageLength() * sizeof(Slot) : 0;
  return bytes;
}

// Linear probing from hash & mask: a slot whose tag differs is skipped without reading a name. The
// first empty slot ends the search and is reported as the place for an insert; the load limit in
// growIndex keeps empty slots around.
uint32_t ScanTree::findIn(const Slots& index, uint32_t parent, std::string_view component, uint32_t hash,
                          size_t* freeSlot) const {
  const size_t mask = index.size() - 1;
  const Slot tag = hash >> kIdBits;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot stored = index[slot];
    if (stored == 0) {
      if (freeSlot) *freeSlot = slot;
      return kNone;
    }
    if ((stored >> kIdBits) != tag) continue;
    // The low bits hold id + 1, so an id of 0 is not mistaken for a free slot.
    const uint32_t id = (stored & ((Slot{1} << kIdBits) - 1)) - 1;
    const Node& n = node(id);
    if (n.parent == parent && nameOf(n) == component) return id;
  }
}

// Inserts without looking first; used by the refill, which moves nodes not yet in the new index.
void ScanTree::place(Slots& index, uint32_t id, uint32_t hash) {
  const size_t mask = index.size() - 1;
  size_t slot = hash & mask;
  while (index[slot] != 0) slot = (slot + 1) & mask;
  index.set(slot, ((hash >> kIdBits) << kIdBits) | (id + 1));
}

// The old index is searched only while the refill still has nodes to move into the new one.
uint32_t ScanTree::findChild(uint32_t parent, std::string_view component) const {
  const uint32_t hash = hashOf(parent, component);
  const uint32_t found = findIn(index_, parent, component, hash, nullptr);
  if (found != kNone || refilled_ == refillEnd_) return found;
  return findIn(previous_, parent, component, hash, nullptr);
}

uint32_t ScanTree::findOrAddChild(uint32_t parent, std::string_view component) {
  // Growth runs first: it may swap in the new index, and the free slot found below must belong to
  // the index the node is then stored in.
  growIndex();
  const uint32_t hash = hashOf(parent, component);
  size_t slot = 0;
  uint32_t found = findIn(index_, parent, component, hash, &slot);
  if (found == kNone && refilled_ < refillEnd_) found = findIn(previous_, parent, component, hash, nullptr);
  if (found != kNone) return found;
  const uint32_t id = newNode(parent, component);
  index_.set(slot, ((hash >> kIdBits) << kIdBits) | (id + 1));
  // Counts every child node indexed, carried across swaps, since the refill moves the same nodes
  // over without recounting them.
  ++indexUsed_;
  return id;
}

// The bigger index is cleared beforehand, then takes over: new nodes go there at once, the
// nodes before it a few at each addition in the order of their ids, so that no single addition
// rehashes millions of names and the names are read in the order they lie in the arena; until
// it holds them all, lookups consult the old index too.
void ScanTree::growIndex() {
  // Moves kRefilledPerAdd nodes, in id order; top-level nodes are skipped since topLevel_ holds
  // them. Nodes added after the swap have ids at or above refillEnd_ and are already in the new
  // index.
  if (refilled_ < refillEnd_) {
    for (const uint32_t end = std::min<uint32_t>(refillEnd_, refilled_ + kRefilledPerAdd); refilled_ < end; ++refilled_) {
      const Node& n = node(refilled_);
      if (n.parent != kNone) place(index_, refilled_, hashOf(n.parent, nameOf(n)));
    }
    return;
  }
  // After the refill, the old index is freed a page per addition, then emptied.
  if (!previous_.empty()) {
    if (previous_.dropPage()) previous_.reset(0);
    return;
  }
  // Starts a double-size index when the next insert would pass 3/4 full: at 1024 slots that is at
  // 768 used, as 769 × 4 = 3076 > 3072.
  if (next_.empty() && (indexUsed_ + 1) * 4 > index_.size() * 3) next_.resetUnprepared(index_.size() * 2);
  if (next_.empty() || !next_.prepare(kPreparedPerAdd)) return;
  // Once cleared, the new index takes over and the old one is kept for lookups until every node
  // before refillEnd_ is moved.
  previous_ = std::move(index_);
  index_ = std::move(next_);
  next_.reset(0);
  refilled_ = 0;
  refillEnd_ = nodeCount_;
}

// Top-level nodes are found by their normalized key string and have no parent.
uint32_t ScanTree::findOrAddTopLevel(std::string_view key) {
  auto it = topLevel_.find(std::string(key));
  if (it != topLevel_.end()) return it->second;
  const uint32_t id = newNode(kNone, key);
  topLevel_.emplace(std::string(key), id);
  return id;
}

// A hit needs `path` to be a prefix of the cached path with the length of one of its recorded
// ancestors, so entries of the same folder resolve with one comparison.
uint32_t ScanTree::cachedParent(std::string_view path) const {
  if (path.size() > cachedPath_.size() || cachedPath_.compare(0, path.size(), path) != 0) return kNone;
  for (const auto& [length, id] : cachedChain_) {
    if (length == path.size()) return id;
  }
  return kNone;
}

// Returns the node for the folder `path`, making placeholder nodes for any component not yet in
// the tree, and caches the chain for the next entry.
uint32_t ScanTree::resolveParent(std::string_view path) {
  // Walk up until a prefix that the cache knows, or the top; then make the rest going down.
  std::vector<std::string_view> pending;
  uint32_t current = kNone;
  size_t knownLength = 0;
  for (std::string_view p = path;;) {
    current = cachedParent(p);
    if (current != kNone) {
      knownLength = p.size();
      break;
    }
    pending.push_back(p);
    const std::string_view parent = scan_paths::parentPath(p);
    // The top is reached: the outermost pending path becomes a top-level node below.
    if (parent.empty() || isSelfParent(trimmedPath(p), parent)) break;
    p = parent;
  }
  // Nothing pending means `path` itself was cached.
  if (pending.empty()) return current;

  // The cached ancestors of the known prefix are prefixes of the new path too.
  std::vector<std::pair<uint32_t, uint32_t>> chain;
  // Keeps the cached ancestors up to the known prefix, which are ancestors of the new path too.
  if (current != kNone) {
    for (const auto& entry : cachedChain_) {
      if (entry.first <= knownLength) chain.push_back(entry);
    }
  }
  // Goes down from the outermost pending path, each step's node becoming the next one's parent.
  for (size_t i = pending.size(); i-- > 0;) {
    const std::string_view p = pending[i];
    current = current == kNone ? findOrAddTopLevel(scan_paths::normalizeKey(p))
                               : findOrAddChild(current, componentBelow(trimmedPath(p), scan_paths::parentPath(p)));
    chain.emplace_back(static_cast<uint32_t>(p.size()), current);
  }
  // The chain holds (path length, id) for each ancestor of `path`, shortest first.
  cachedPath_.assign(path);
  cachedChain_ = std::move(chain);
  return current;
}

// Lookup only, never creating nodes: recurses once per component, from the top-level key down.
uint32_t ScanTree::find(std::string_view path) const {
  const std::string_view trimmed = trimmedPath(path);
  const std::string_view parent = scan_paths::parentPath(path);
  if (parent.empty() || isSelfParent(trimmed, parent)) {
    auto it = topLevel_.find(scan_paths::normalizeKey(path));
    return it == topLevel_.end() ? kNone : it->second;
  }
  const uint32_t parentId = find(parent);
  if (parentId == kNone) return kNone;
  return findChild(parentId, componentBelow(trimmed, parent));
}

// Ids are given in order from 1; id 0 stays the empty extension.
uint32_t ScanTree::internExtension(std::string_view extension) {
  if (extension.empty()) return 0;
  auto it = extensionIds_.find(std::string(extension));
  if (it != extensionIds_.end()) return it->second;
  const auto id = static_cast<uint32_t>(extensions_.size());
  extensions_.emplace_back(extension);
  extensionIds_.emplace(std::string(extension), id);
  return id;
}

void ScanTree::add(const ScanEntry& entry) {
  // Empty or overlong paths are ignored.
  if (entry.path.empty() || entry.path.size() > kMaxPath) return;
  // Beyond any drive; an entry may make a node for each component of its path.
  if (nodeCount_ > kMaxNodes - kMaxPath || nameBlocks_.size() >= kMaxNameBlocks) return;
  const std::string_view trimmed = trimmedPath(entry.path);
  const std::string_view parent = scan_paths::parentPath(entry.path);

  uint32_t id;
  bool listed = true;
  if (parent.empty() || isSelfParent(trimmed, parent)) {
    // A path without a parent is kept (it may still be one of the largest files) but listed
    // under no folder; a drive root is listed under itself.
    listed = !parent.empty();
    // A parentless path is not listed; a drive root (its own parent) is listed under itself.
    id = findOrAddTopLevel(scan_paths::normalizeKey(entry.path));
  } else {
    const uint32_t parentId = resolveParent(parent);
    id = findOrAddChild(parentId, componentBelow(trimmed, parent));
    // closeOpenFolders starts from the folder of the last entry added.
    lastParent_ = parentId;
  }

  Node& n = node(id);
  const bool wasRenamed = (n.flags & kRenamed) != 0;
  count(n, -1);
  // The sent size replaces any earlier one, a placeholder's 0 included.
  n.sizeBytes = entry.sizeBytes;
  // Bytes removed beneath a folder before its entry arrived are taken off now, not below 0: a
  // folder sent with 10000 bytes after 3000 were removed gives 7000.
  if (!(n.flags & kArrived) && !removedBeneath_.empty()) {
    if (auto removed = removedBeneath_.find(id); removed != removedBeneath_.end()) {
      n.sizeBytes = std::max<int64_t>(0, engine::SaturatingAdd(n.sizeBytes, -removed->second));
      removedBeneath_.erase(removed);
    }
  }
  // The scanner sends whole seconds: 32 bits of them hold every time until 2038.
  if (n.modifiedSeconds == kSecondsElsewhere) timeOverrides_.erase(id);
  const int64_t modified = entry.modifiedMsecs.value_or(kNoTime);
  if (modified == kNoTime) {
    n.modifiedSeconds = kNoSeconds;
  } else if (modified % 1000 == 0 && modified / 1000 > kSecondsElsewhere &&
             modified / 1000 <= std::numeric_limits<int32_t>::max()) {
    n.modifiedSeconds = static_cast<int32_t>(modified / 1000);
  } else {
    n.modifiedSeconds = kSecondsElsewhere;
    timeOverrides_[id] = modified;
  }
  if (n.extension == kExtensionElsewhere) extensionOverrides_.erase(id);
  const uint32_t extension = entry.isDirectory ? 0 : internExtension(entry.extension);
  if (extension < kExtensionElsewhere) {
    n.extension = static_cast<uint16_t>(extension);
  } else {
    n.extension = kExtensionElsewhere;
    extensionOverrides_[id] = extension;
  }
  // Flags are replaced whole: a node that remove() took out of its list is listed again when
  // re-sent, and kRenamed is set again below when needed.
  n.flags = static_cast<uint8_t>((entry.isDirectory ? kDirectory : 0) | (listed ? kListed : 0) | kArrived);
  n.pathFlags = pathFlagsOf(entry.path, trimmed);
  // The stored component name serves as the entry's name unless the entry sent a different one,
  // which then goes to nameOverrides_.
  if (entry.name == nameOf(n)) {
    if (wasRenamed) nameOverrides_.erase(id);
  } else {
    nameOverrides_[id] = std::string(entry.name);
    n.flags |= kRenamed;
  }
  count(n, 1);

  // Largest-file candidates: a file at least largestFloor_ is kept; a smaller one only updates a
  // record already kept. The floor is 0 until keepLargestFiles raises it, so every positive file
  // is kept until then.
  if (!entry.isDirectory && entry.sizeBytes > 0) {
    const LargestFile file{entry.sizeBytes, modified, extension, n.pathFlags};
    if (entry.sizeBytes >= largestFloor_) {
      largest_[id] = file;
    } else if (auto kept = largest_.find(id); kept != largest_.end()) {
      kept->second = file;
    }
  }
}

std::string_view ScanTree::entryName(uint32_t id, const Node& n) const {
  if (!(n.flags & kRenamed)) return nameOf(n);
  return nameOverrides_.find(id)->second;
}

// Joins the names from the top-level node down with '\', adding none after a name that already
// ends in one.
std::string ScanTree::keyOf(uint32_t id) const {
  std::vector<uint32_t> lineage;
  for (uint32_t at = id; at != kNone; at = node(at).parent) lineage.push_back(at);
  std::string key;
  for (size_t i = lineage.size(); i-- > 0;) {
    const std::string_view name = nameOf(node(lineage[i]));
    if (i + 1 < lineage.size() && (key.empty() || key.back() != '\\')) key.push_back('\\');
    key.append(name);
  }
  return key;
}

// The key's drive letter is raised and a trailing '\' restored from pathFlags, so the path comes
// back in the form add received it.
FileNode ScanTree::toFileNode(uint32_t id, int64_t sizeBytes, bool isDirectory, uint32_t extension,
                              int64_t modifiedMsecs, uint8_t pathFlags) const {
  std::string path = keyOf(id);
  if ((pathFlags & kLetterUpper) && hasDriveLetter(path)) path[0] = static_cast<char>(path[0] - 'a' + 'A');
  if (pathFlags & kTrailingSeparator) path.push_back('\\');

  FileNode file;
  file.path = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
  const std::string_view name = entryName(id, node(id));
  file.name = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  file.sizeBytes = sizeBytes;
  file.isDirectory = isDirectory;
  const std::string& ext = extensions_[extension];
  file.extension = QString::fromUtf8(ext.data(), static_cast<qsizetype>(ext.size()));
  if (modifiedMsecs != kNoTime) file.modifiedTime = QDateTime::fromMSecsSinceEpoch(modifiedMsecs);
  return file;
}

std::vector<FileNode> ScanTree::childrenOf(std::string_view path) const {
  return largestChildren(path, std::numeric_limits<size_t>::max()).largest;
}

FolderItems ScanTree::largestChildren(std::string_view path, size_t limit, const ChildFilter& keep) const {
  FolderItems items;
  const uint32_t folder = find(path);
  if (folder == kNone) return items;

  // The `limit` largest so far as a min-heap on size: each child costs a comparison, and only
  // one that beats the smallest kept costs a heap step.
  std::vector<std::pair<int64_t, uint32_t>> heap;
  // Reversed order makes the heap's front its smallest size.
  const auto smallerFirst = [](const auto& a, const auto& b) { return a.first > b.first; };
  auto consider = [&](uint32_t id) {
    const Node& n = node(id);
    // Removed items, placeholders still at 0 and empty files are left out of lists.
    if (!(n.flags & kListed) || n.sizeBytes <= 0) return;
    if (keep && !keep(TreeChild{entryName(id, n), nameOf(n), extensions_[extensionOf(id, n)], (n.flags & kDirectory) != 0,
                                n.sizeBytes})) {
      return;
    }
    // Count and total cover every child that passes `keep`, including those beyond `limit`; a
    // limit of 0 gives only these.
    ++items.count;
    items.totalBytes = engine::SaturatingAdd(items.totalBytes, n.sizeBytes);
    if (limit == 0) return;
    if (heap.size() < limit) {
      heap.emplace_back(n.sizeBytes, id);
      std::push_heap(heap.begin(), heap.end(), smallerFirst);
    } else if (n.sizeBytes > heap.front().first) {
      std::pop_heap(heap.begin(), heap.end(), smallerFirst);
      heap.back() = {n.sizeBytes, id};
      std::push_heap(heap.begin(), heap.end(), smallerFirst);
    }
  };
  // Only a top-level node that is listed, a drive root, is considered; other top-level nodes are
  // unlisted.
  if (node(folder).parent == kNone) consider(folder);  // a drive root is stored under itself
  for (uint32_t child = node(folder).firstChild; child != kNone; child = node(child).nextSibling) consider(child);

  // With the reversed order, sort_heap leaves the largest first.
  std::sort_heap(heap.begin(), heap.end(), smallerFirst);  // largest first
  items.largest.reserve(heap.size());
  for (const auto& [size, id] : heap) {
    const Node& n = node(id);
    items.largest.push_back(
        toFileNode(id, n.sizeBytes, (n.flags & kDirectory) != 0, extensionOf(id, n), modifiedOf(id, n), n.pathFlags));
  }
  return items;
}

// A resumable walk: `resume` keeps the next child's id between calls, and `budget` counts every
// node stepped over, skipped ones included. It returns true and clears `resume` once the list
// ends.
bool ScanTree::visitChildren(std::string_view path, std::optional<ChildHandle>* resume, size_t budget,
                             const std::function<void(const TreeChild&, ChildHandle)>& visit) const {
  uint32_t child = kNone;
  if (*resume) {
    // An id at or past nodeCount_ ends the walk, so a handle kept across a clear() that left fewer
    // nodes is not followed.
    child = **resume < nodeCount_ ? **resume : kNone;
  } else if (const uint32_t folder = find(path); folder != kNone) {
    child = node(folder).firstChild;
  }
  for (; child != kNone && budget > 0; child = node(child).nextSibling, --budget) {
    const Node& n = node(child);
    if (!(n.flags & kListed) || n.sizeBytes <= 0) continue;
    visit(TreeChild{entryName(child, n), nameOf(n), extensions_[extensionOf(child, n)], (n.flags & kDirectory) != 0,
                    n.sizeBytes},
          child);
  }
  if (child == kNone) {
    resume->reset();
    return true;
  }
  *resume = child;
  return false;
}

FileNode ScanTree::childNode(ChildHandle handle) const {
  const Node& n = node(handle);
  return toFileNode(handle, n.sizeBytes, (n.flags & kDirectory) != 0, extensionOf(handle, n), modifiedOf(handle, n),
                    n.pathFlags);
}

// Ancestors only: a node is not within itself.
bool ScanTree::isWithin(uint32_t id, uint32_t ancestor) const {
  for (uint32_t at = node(id).parent; at != kNone; at = node(at).parent) {
    if (at == ancestor) return true;
  }
  return false;
}

std::optional<FileNode> ScanTree::itemAt(std::string_view path) const {
  const uint32_t id = find(path);
  if (id == kNone) return std::nullopt;
  const Node& n = node(id);
  // Placeholders and removed items are reported as absent.
  if (!(n.flags & kListed) || !(n.flags & kArrived)) return std::nullopt;
  return toFileNode(id, n.sizeBytes, (n.flags & kDirectory) != 0, extensionOf(id, n), modifiedOf(id, n), n.pathFlags);
}

ScanTree::Tally ScanTree::remove(std::string_view path, bool isDirectory) {
  const uint32_t target = find(path);
  if (target == kNone) return {};
  Tally removed;
  // Only a counted item's bytes leave its ancestors, so removing a top-level node or a placeholder
  // changes no folder size.
  if (counted(node(target))) removed.bytes = std::max<int64_t>(0, node(target).sizeBytes);
  const auto leave = [&](Node& n) {
    if (counted(n)) ++((n.flags & kDirectory) ? removed.folders : removed.files);
    count(n, -1);
    // Marked as sent, so that nothing beneath it stands for a folder still to come.
    n.flags = static_cast<uint8_t>((n.flags & ~kListed) | kArrived);
  };
  leave(node(target));
  largest_.erase(target);
  // Files that keepLargestFiles left out may now rank, so any file is admitted again.
  largestFloor_ = 0;  // the files left out may now be among the largest

  // Arrived ancestors shrink now, not below 0; placeholders record the bytes in removedBeneath_,
  // which add subtracts when the folder's entry comes.
  for (uint32_t at = node(target).parent; at != kNone && removed.bytes > 0; at = node(at).parent) {
    Node& folder = node(at);
    if (folder.flags & kArrived) {
      folder.sizeBytes = std::max<int64_t>(0, engine::SaturatingAdd(folder.sizeBytes, -removed.bytes));
    } else {
      int64_t& beneath = removedBeneath_[at];
      beneath = engine::SaturatingAdd(beneath, removed.bytes);
    }
  }
  if (!isDirectory) return removed;

  // Everything beneath the folder leaves its folder's list; the nodes stay as placeholders,
  // so a later entry for one of them (a scan still running) is stored again.
  std::vector<uint32_t> stack;
  // Every node beneath leaves its list by a depth-first walk; their sizes are already included in
  // the bytes taken off above.
  for (uint32_t child = node(target).firstChild; child != kNone; child = node(child).nextSibling) {
    stack.push_back(child);
  }
  while (!stack.empty()) {
    const uint32_t id = stack.back();
    stack.pop_back();
    Node& n = node(id);
    leave(n);
    for (uint32_t child = n.firstChild; child != kNone; child = node(child).nextSibling) stack.push_back(child);
  }
  // Kept largest files beneath the folder go too.
  std::erase_if(largest_, [&](const auto& item) { return isWithin(item.first, target); });
  return removed;
}

// Placeholder folders on the chain from lastParent_ up get the sum of their listed children's
// sizes: children of 4000 and 6000 bytes make 10000. Folders off that chain are left as they are.
ScanTree::Tally ScanTree::closeOpenFolders(std::string_view root) {
  // Deepest first, so that each folder's sum holds the one below it.
  for (uint32_t at = lastParent_; at != kNone; at = node(at).parent) {
    Node& folder = node(at);
    if (folder.flags & kArrived) continue;
    int64_t sum = 0;
    for (uint32_t child = folder.firstChild; child != kNone; child = node(child).nextSibling) {
      const Node& c = node(child);
      if ((c.flags & kListed) && c.sizeBytes > 0) sum = engine::SaturatingAdd(sum, c.sizeBytes);
    }
    folder.sizeBytes = sum;
    // A drive root stays out of its own list.
    folder.flags |= static_cast<uint8_t>(kArrived | kDirectory | (folder.parent != kNone ? kListed : 0));
    count(folder, 1);
    // The sum is taken from the listed children, which already exclude removed ones, so the
    // recorded removal no longer applies.
    removedBeneath_.erase(at);
  }
  const uint32_t rootId = find(root);
  // The listed counts and the root's size, 0 when no node has the root's key.
  return Tally{listedFiles_, listedFolders_, rootId == kNone ? 0 : std::max<int64_t>(0, node(rootId).sizeBytes)};
}

// Sorts only the first `limit` of the kept records, using the size and time stored with each
// record rather than the node's.
std::vector<FileNode> ScanTree::largestFiles(size_t limit) const {
  std::vector<std::pair<uint32_t, const LargestFile*>> all;
  all.reserve(largest_.size());
  for (const auto& [id, file] : largest_) all.emplace_back(id, &file);
  const size_t count = std::min(limit, all.size());
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count), all.end(),
                    [](const auto& a, const auto& b) { return a.second->sizeBytes > b.second->sizeBytes; });
  std::vector<FileNode> files;
  files.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const LargestFile& f = *all[i].second;
    files.push_back(toFileNode(all[i].first, f.sizeBytes, false, f.extension, f.modifiedMsecs, f.pathFlags));
  }
  return files;
}

// Keeps the `keep` largest and raises the floor to the smallest kept: keeping 2 of 9, 4, 7 and 1
// keeps 9 and 7 with a floor of 7, so add admits only files of 7 or more until remove resets it.
void ScanTree::keepLargestFiles(size_t keep) {
  if (largest_.size() <= keep) return;
  std::vector<std::pair<uint32_t, LargestFile>> all(largest_.begin(), largest_.end());
  std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(keep), all.end(),
                   [](const auto& a, const auto& b) { return a.second.sizeBytes > b.second.sizeBytes; });
  all.resize(keep);
  largestFloor_ = std::numeric_limits<int64_t>::max();
  for (const auto& [id, file] : all) largestFloor_ = std::min(largestFloor_, file.sizeBytes);
  largest_ = std::unordered_map<uint32_t, LargestFile>(all.begin(), all.end());
}

ScanTree::IndexFigures ScanTree::indexFigures() const {
  return IndexFigures{indexUsed_, index_.size()};
}

// Node and name blocks count in full; map entries are estimated with fixed per-entry overheads
// rather than measured.
size_t ScanTree::memoryBytes() const {
  size_t bytes = nodeBlocks_.size() * kNodeBlockSize * sizeof(Node) + nameBlocks_.size() * kNameBlockSize +
                 index_.memoryBytes() + previous_.memoryBytes() + next_.memoryBytes() + cachedPath_.capacity() +
                 nodeBlocks_.capacity() * sizeof(void*) + nameBlocks_.capacity() * sizeof(void*);
  for (const auto& [key, id] : topLevel_) bytes += key.capacity() + 64;
  for (const auto& [id, name] : nameOverrides_) bytes += name.capacity() + 64;
  bytes += (timeOverrides_.size() + extensionOverrides_.size()) * 32;
  for (const auto& ext : extensions_) bytes += ext.capacity() * 2 + 96;
  bytes += (largest_.size() + removedBeneath_.size()) * 64;
  return bytes;
}

}  // namespace volmera
