#include "native/services/scanner/hard_link_table.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace volmera_host {
namespace {

constexpr uint32_t kStays = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kLinksCutShort = 65535;
constexpr size_t kFirstCapacity = 1024;

}  // namespace

uint32_t HardLinkTable::DeviceIndex(dev_t device) {
  const auto found = std::find(devices_.begin(), devices_.end(), device);
  if (found != devices_.end()) return static_cast<uint32_t>(found - devices_.begin());
  devices_.push_back(device);
  return static_cast<uint32_t>(devices_.size() - 1);
}

// Inodes come in runs of neighbours: mixed, they spread over the whole table.
size_t HardLinkTable::Home(uint32_t device, uint64_t inode) const {
  uint64_t mixed = (inode ^ (device * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
  mixed ^= mixed >> 31;
  return static_cast<size_t>(mixed) & (capacity_ - 1);
}

bool HardLinkTable::FirstName(dev_t deviceId, ino_t inode, uint32_t links) {
  if (links <= 1) return true;
  const uint32_t device = DeviceIndex(deviceId);
  const size_t mask = capacity_ - 1;
  if (capacity_ != 0) {
    for (size_t at = Home(device, inode); slots_[at].namesToMeet != 0; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.device != device || slot.inode != inode) continue;
      if (slot.namesToMeet != kStays && --slot.namesToMeet == 0) Erase(at);
      return false;
    }
  }
  if ((size_ + 1) * 4 > capacity_ * 3) Grow();
  size_t at = Home(device, inode);
  while (slots_[at].namesToMeet != 0) at = (at + 1) & (capacity_ - 1);
  slots_[at] = Slot{.inode = inode, .device = device, .namesToMeet = links >= kLinksCutShort ? kStays : links - 1};
  ++size_;
  return true;
}

void HardLinkTable::Grow() {
  const size_t capacity = std::max(kFirstCapacity, capacity_ * 2);
  // Both arrays are held while the slots move over.
  peakBytes_ = std::max(peakBytes_, (capacity_ + capacity) * sizeof(Slot));
  std::unique_ptr<Slot[]> old = std::exchange(slots_, std::make_unique<Slot[]>(capacity));
  const size_t oldCapacity = std::exchange(capacity_, capacity);
  for (size_t i = 0; i < oldCapacity; ++i) {
    if (old[i].namesToMeet == 0) continue;
    size_t at = Home(old[i].device, old[i].inode);
    while (slots_[at].namesToMeet != 0) at = (at + 1) & (capacity_ - 1);
    slots_[at] = old[i];
  }
}

// Empties the slot `hole` and moves up the slots after it that belong at or before it, so that
// no search stops at the hole short of what it looks for.
void HardLinkTable::Erase(size_t hole) {
  const size_t mask = capacity_ - 1;
  slots_[hole].namesToMeet = 0;
  for (size_t at = (hole + 1) & mask; slots_[at].namesToMeet != 0; at = (at + 1) & mask) {
    const size_t home = Home(slots_[at].device, slots_[at].inode);
    if (((at - home) & mask) < ((at - hole) & mask)) continue;  // its home lies after the hole
    slots_[hole] = slots_[at];
    slots_[at].namesToMeet = 0;
    hole = at;
  }
  --size_;
}

}  // namespace volmera_host
