#include "app/features/storage/scan_tree.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "app/features/storage/scan_paths.h"

namespace volmera {
namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();

constexpr uint32_t kNodeBlockShift = 14;  // 16384 nodes a block
constexpr uint32_t kNodeBlockSize = 1u << kNodeBlockShift;
constexpr uint32_t kNameBlockShift = 20;  // 1 MiB of names a block
constexpr size_t kNameBlockSize = size_t{1} << kNameBlockShift;
constexpr size_t kMaxNameBlocks = size_t{1} << (32 - kNameBlockShift);
constexpr size_t kMaxPath = 0xFFFF;  // names are stored with 16-bit lengths

// Node flags.
constexpr uint8_t kDirectory = 1;
constexpr uint8_t kListed = 2;  // stored under its parent's key (a drive root: under its own)
constexpr uint8_t kRenamed = 4;  // its entry's name differs from its path's last component

// How an entry's path differs from its key, so the path can be given back exactly as sent.
constexpr uint8_t kLetterUpper = 1;
constexpr uint8_t kTrailingSeparator = 2;

bool hasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

uint8_t pathFlagsOf(std::string_view path, std::string_view trimmed) {
  uint8_t flags = 0;
  if (hasDriveLetter(path) && path[0] >= 'A' && path[0] <= 'Z') flags |= kLetterUpper;
  if (trimmed.size() != path.size()) flags |= kTrailingSeparator;
  return flags;
}

// The path without the one trailing "\" that its key drops.
std::string_view trimmedPath(std::string_view path) {
  if (!path.empty() && path.back() == '\\' && scan_paths::longerThanThreeCharacters(path)) {
    path.remove_suffix(1);
  }
  return path;
}

// The last component of `path` below `parent` (a prefix given by scan_paths::parentPath): what
// follows the parent's key and the separator between them.
std::string_view componentBelow(std::string_view trimmed, std::string_view parent) {
  const size_t parentKeyLength = trimmedPath(parent).size();
  const bool parentEndsInSeparator = parentKeyLength > 0 && parent[parentKeyLength - 1] == '\\';
  const size_t offset = std::min(trimmed.size(), parentKeyLength + (parentEndsInSeparator ? 0 : 1));
  return trimmed.substr(offset);
}

bool isSelfParent(std::string_view trimmed, std::string_view parent) {
  return parent.size() == trimmed.size();
}

uint32_t hashOf(uint32_t parent, std::string_view component) {
  uint64_t h = std::hash<std::string_view>{}(component) ^ (uint64_t{parent} + 1) * 0x9E3779B97F4A7C15ULL;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ULL;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

struct ScanTree::Node {
  int64_t sizeBytes;
  int64_t modifiedMsecs;
  uint32_t parent;
  uint32_t firstChild;
  uint32_t nextSibling;
  uint32_t nameOffset;
  uint32_t extension;
  uint16_t nameLength;
  uint8_t flags;
  uint8_t pathFlags;
};

ScanTree::ScanTree() {
  // Millions of nodes per drive: the tree's memory budget rests on this size.
  static_assert(sizeof(Node) <= 40);
  clear();
}
ScanTree::~ScanTree() = default;

void ScanTree::clear() {
  nodeBlocks_.clear();
  nodeCount_ = 0;
  nameBlocks_.clear();
  nameBlockUsed_ = kNameBlockSize;  // the first name opens a block
  index_.reset(1024);
  indexUsed_ = 0;
  draining_.reset(0);
  drained_ = 0;
  droppedPages_ = 0;
  next_.reset(0);
  topLevel_.clear();
  nameOverrides_.clear();
  extensions_.assign(1, std::string());
  extensionIds_.clear();
  largest_.clear();
  largestFloor_ = 0;
  cachedPath_.clear();
  cachedChain_.clear();
}

ScanTree::Node& ScanTree::node(uint32_t id) {
  return nodeBlocks_[id >> kNodeBlockShift][id & (kNodeBlockSize - 1)];
}

const ScanTree::Node& ScanTree::node(uint32_t id) const {
  return nodeBlocks_[id >> kNodeBlockShift][id & (kNodeBlockSize - 1)];
}

std::string_view ScanTree::nameOf(const Node& n) const {
  const char* block = nameBlocks_[n.nameOffset >> kNameBlockShift].get();
  return std::string_view(block + (n.nameOffset & (kNameBlockSize - 1)), n.nameLength);
}

std::string_view ScanTree::storeName(std::string_view name) {
  if (nameBlockUsed_ + name.size() > kNameBlockSize) {
    nameBlocks_.push_back(std::make_unique<char[]>(kNameBlockSize));
    nameBlockUsed_ = 0;
  }
  char* at = nameBlocks_.back().get() + nameBlockUsed_;
  if (!name.empty()) std::memcpy(at, name.data(), name.size());
  nameBlockUsed_ += name.size();
  return std::string_view(at, name.size());
}

uint32_t ScanTree::newNode(uint32_t parent, std::string_view component) {
  const uint32_t id = nodeCount_++;
  if ((id & (kNodeBlockSize - 1)) == 0) nodeBlocks_.push_back(std::make_unique<Node[]>(kNodeBlockSize));
  storeName(component);
  const uint32_t nameOffset = static_cast<uint32_t>(((nameBlocks_.size() - 1) << kNameBlockShift) +
                                                    (nameBlockUsed_ - component.size()));
  Node& n = node(id);
  n = Node{0, kNoTime, parent, kNone, kNone, nameOffset, 0, static_cast<uint16_t>(component.size()), 0, 0};
  if (parent != kNone) {
    Node& p = node(parent);
    n.nextSibling = p.firstChild;
    p.firstChild = id;
  }
  return id;
}

void ScanTree::Slots::reset(size_t size) {
  resetUnprepared(size);
  prepared_ = size;
}

void ScanTree::Slots::resetUnprepared(size_t size) {
  size_ = size;
  prepared_ = 0;
  pages_.clear();
  pages_.resize((size + kPageSize - 1) >> kPageShift);
}

bool ScanTree::Slots::prepare(size_t count) {
  while (count > 0 && prepared_ < size_) {
    std::unique_ptr<Slot[]>& page = pages_[prepared_ >> kPageShift];
    if (!page) page.reset(new Slot[pageLength()]);  // cleared here, a part at a time
    const size_t offset = prepared_ & (kPageSize - 1);
    const size_t cleared = std::min(count, pageLength() - offset);
    std::memset(static_cast<void*>(page.get() + offset), 0, cleared * sizeof(Slot));
    prepared_ += cleared;
    count -= cleared;
  }
  return prepared_ == size_;
}

void ScanTree::Slots::set(size_t slot, Slot value) {
  std::unique_ptr<Slot[]>& page = pages_[slot >> kPageShift];
  if (!page) page = std::make_unique<Slot[]>(pageLength());  // zeroed: every slot free
  page[slot & (kPageSize - 1)] = value;
}

size_t ScanTree::Slots::memoryBytes() const {
  size_t bytes = pages_.capacity() * sizeof(pages_[0]);
  for (const auto& page : pages_) bytes += page ? pageLength() * sizeof(Slot) : 0;
  return bytes;
}

uint32_t ScanTree::findIn(const Slots& index, uint32_t parent, std::string_view component, uint32_t hash,
                          size_t* freeSlot) const {
  const size_t mask = index.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot stored = index[slot];
    if (stored.node == 0) {
      if (freeSlot) *freeSlot = slot;
      return kNone;
    }
    if (stored.hash != hash) continue;
    const Node& n = node(stored.node - 1);
    if (n.parent == parent && nameOf(n) == component) return stored.node - 1;
  }
}

uint32_t ScanTree::findChild(uint32_t parent, std::string_view component) const {
  const uint32_t hash = hashOf(parent, component);
  const uint32_t found = findIn(index_, parent, component, hash, nullptr);
  if (found != kNone || draining_.empty()) return found;
  return findIn(draining_, parent, component, hash, nullptr);
}

uint32_t ScanTree::findOrAddChild(uint32_t parent, std::string_view component) {
  if (next_.empty() && draining_.empty() && (indexUsed_ + 1) * 4 > index_.size() * 3) {
    next_.resetUnprepared(index_.size() * 2);
  }
  if (!next_.empty() && next_.prepare(kPreparedPerAdd)) growIndex();
  drainIndex(kDrainedPerAdd);
  const uint32_t hash = hashOf(parent, component);
  size_t slot = 0;
  uint32_t found = findIn(index_, parent, component, hash, &slot);
  if (found == kNone && !draining_.empty()) found = findIn(draining_, parent, component, hash, nullptr);
  if (found != kNone) return found;
  const uint32_t id = newNode(parent, component);
  index_.set(slot, Slot{id + 1, hash});
  ++indexUsed_;
  return id;
}

// The bigger index, cleared beforehand, is filled from the old one a few slots at each addition,
// so that no single addition rehashes millions of names; until then lookups consult both.
void ScanTree::growIndex() {
  drainIndex(draining_.size());
  draining_ = std::move(index_);
  drained_ = 0;
  droppedPages_ = 0;
  index_ = std::move(next_);
  next_.reset(0);
}

void ScanTree::drainIndex(size_t moved) {
  if (draining_.empty()) return;
  const size_t mask = index_.size() - 1;
  for (const size_t end = std::min(draining_.size(), drained_ + moved); drained_ < end; ++drained_) {
    const Slot stored = draining_[drained_];
    if (stored.node == 0) {
      // A probe that starts in a page wholly behind this free slot ends before it, on an entry
      // that has moved over or on a free slot: those pages are read no more.
      for (; (droppedPages_ + 1) * Slots::kPageSize <= drained_; ++droppedPages_) {
        draining_.dropPage(droppedPages_);
      }
      continue;
    }
    size_t slot = stored.hash & mask;
    while (index_[slot].node != 0) slot = (slot + 1) & mask;
    index_.set(slot, stored);  // already counted in indexUsed_
  }
  if (drained_ == draining_.size()) {
    draining_.reset(0);
    drained_ = 0;
    droppedPages_ = 0;
  }
}

uint32_t ScanTree::findOrAddTopLevel(std::string_view key) {
  auto it = topLevel_.find(std::string(key));
  if (it != topLevel_.end()) return it->second;
  const uint32_t id = newNode(kNone, key);
  topLevel_.emplace(std::string(key), id);
  return id;
}

uint32_t ScanTree::cachedParent(std::string_view path) const {
  if (path.size() > cachedPath_.size() || cachedPath_.compare(0, path.size(), path) != 0) return kNone;
  for (const auto& [length, id] : cachedChain_) {
    if (length == path.size()) return id;
  }
  return kNone;
}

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
    if (parent.empty() || isSelfParent(trimmedPath(p), parent)) break;
    p = parent;
  }
  if (pending.empty()) return current;

  // The cached ancestors of the known prefix are prefixes of the new path too.
  std::vector<std::pair<uint32_t, uint32_t>> chain;
  if (current != kNone) {
    for (const auto& entry : cachedChain_) {
      if (entry.first <= knownLength) chain.push_back(entry);
    }
  }
  for (size_t i = pending.size(); i-- > 0;) {
    const std::string_view p = pending[i];
    current = current == kNone ? findOrAddTopLevel(scan_paths::normalizeKey(p))
                               : findOrAddChild(current, componentBelow(trimmedPath(p), scan_paths::parentPath(p)));
    chain.emplace_back(static_cast<uint32_t>(p.size()), current);
  }
  cachedPath_.assign(path);
  cachedChain_ = std::move(chain);
  return current;
}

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
  if (entry.path.empty() || entry.path.size() > kMaxPath) return;
  if (nodeCount_ == kNone - 1 || nameBlocks_.size() >= kMaxNameBlocks) return;  // beyond any drive
  const std::string_view trimmed = trimmedPath(entry.path);
  const std::string_view parent = scan_paths::parentPath(entry.path);

  uint32_t id;
  bool listed = true;
  if (parent.empty() || isSelfParent(trimmed, parent)) {
    // A path without a parent is kept (it may still be one of the largest files) but listed
    // under no folder; a drive root is listed under itself.
    listed = !parent.empty();
    id = findOrAddTopLevel(scan_paths::normalizeKey(entry.path));
  } else {
    const uint32_t parentId = resolveParent(parent);
    id = findOrAddChild(parentId, componentBelow(trimmed, parent));
  }

  Node& n = node(id);
  const bool wasRenamed = (n.flags & kRenamed) != 0;
  n.sizeBytes = entry.sizeBytes;
  n.modifiedMsecs = entry.modifiedMsecs.value_or(kNoTime);
  n.extension = entry.isDirectory ? 0 : internExtension(entry.extension);
  n.flags = static_cast<uint8_t>((entry.isDirectory ? kDirectory : 0) | (listed ? kListed : 0));
  n.pathFlags = pathFlagsOf(entry.path, trimmed);
  if (entry.name == nameOf(n)) {
    if (wasRenamed) nameOverrides_.erase(id);
  } else {
    nameOverrides_[id] = std::string(entry.name);
    n.flags |= kRenamed;
  }

  if (!entry.isDirectory && entry.sizeBytes > 0) {
    const LargestFile file{entry.sizeBytes, n.modifiedMsecs, n.extension, n.pathFlags};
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
  const auto smallerFirst = [](const auto& a, const auto& b) { return a.first > b.first; };
  auto consider = [&](uint32_t id) {
    const Node& n = node(id);
    if (!(n.flags & kListed) || n.sizeBytes <= 0) return;
    if (keep && !keep(TreeChild{entryName(id, n), nameOf(n), extensions_[n.extension], (n.flags & kDirectory) != 0,
                                n.sizeBytes})) {
      return;
    }
    ++items.count;
    items.totalBytes += n.sizeBytes;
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
  if (node(folder).parent == kNone) consider(folder);  // a drive root is stored under itself
  for (uint32_t child = node(folder).firstChild; child != kNone; child = node(child).nextSibling) consider(child);

  std::sort_heap(heap.begin(), heap.end(), smallerFirst);  // largest first
  items.largest.reserve(heap.size());
  for (const auto& [size, id] : heap) {
    const Node& n = node(id);
    items.largest.push_back(
        toFileNode(id, n.sizeBytes, (n.flags & kDirectory) != 0, n.extension, n.modifiedMsecs, n.pathFlags));
  }
  return items;
}

bool ScanTree::isWithin(uint32_t id, uint32_t ancestor) const {
  for (uint32_t at = node(id).parent; at != kNone; at = node(at).parent) {
    if (at == ancestor) return true;
  }
  return false;
}

void ScanTree::remove(std::string_view path, bool isDirectory) {
  const uint32_t target = find(path);
  if (target == kNone) return;
  node(target).flags &= static_cast<uint8_t>(~kListed);
  largest_.erase(target);
  largestFloor_ = 0;  // the files left out may now be among the largest
  if (!isDirectory) return;

  // Everything beneath the folder leaves its folder's list; the nodes stay as placeholders,
  // so a later entry for one of them (a scan still running) is stored again.
  std::vector<uint32_t> stack;
  for (uint32_t child = node(target).firstChild; child != kNone; child = node(child).nextSibling) {
    stack.push_back(child);
  }
  while (!stack.empty()) {
    const uint32_t id = stack.back();
    stack.pop_back();
    Node& n = node(id);
    n.flags &= static_cast<uint8_t>(~kListed);
    for (uint32_t child = n.firstChild; child != kNone; child = node(child).nextSibling) stack.push_back(child);
  }
  std::erase_if(largest_, [&](const auto& item) { return isWithin(item.first, target); });
}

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

ScanTree::IndexFigures ScanTree::indexFigures() const { return IndexFigures{indexUsed_, index_.size()}; }

size_t ScanTree::memoryBytes() const {
  size_t bytes = nodeBlocks_.size() * kNodeBlockSize * sizeof(Node) + nameBlocks_.size() * kNameBlockSize +
                 index_.memoryBytes() + draining_.memoryBytes() + next_.memoryBytes() + cachedPath_.capacity() +
                 nodeBlocks_.capacity() * sizeof(void*) + nameBlocks_.capacity() * sizeof(void*);
  for (const auto& [key, id] : topLevel_) bytes += key.capacity() + 64;
  for (const auto& [id, name] : nameOverrides_) bytes += name.capacity() + 64;
  for (const auto& ext : extensions_) bytes += ext.capacity() * 2 + 96;
  bytes += largest_.size() * 64;
  return bytes;
}

}  // namespace volmera
