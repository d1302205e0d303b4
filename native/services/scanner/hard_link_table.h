// The files with several names (hard links) that one scan has met, so that each is counted
// once: by the first of its names the scan meets. Only files with more than one name enter
// it, and a file leaves it once all its names have been met, so it holds what is still open:
// names of a file met in one folder and not yet in another.
//
// Open addressing with linear probing in one array of 16-byte slots, at most three quarters
// full (a scan meets few devices, so a slot names its device by its place in a short list):
// what it takes is known exactly.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace volmera_host {

class HardLinkTable {
 public:
  // Whether this name of the file (`device`, `inode`), which has `links` names, is the first
  // met: true for a file with one name. A count of 65,535 or more may have been cut short, so
  // such a file stays in the table for the rest of the scan.
  bool FirstName(dev_t device, ino_t inode, uint32_t links);

  size_t size() const { return size_; }
  // The most the table has taken at once, in bytes.
  size_t peakBytes() const { return peakBytes_; }

 private:
  struct Slot {
    uint64_t inode = 0;
    uint32_t device = 0;       // in devices_
    uint32_t namesToMeet = 0;  // 0: empty
  };

  uint32_t DeviceIndex(dev_t device);
  size_t Home(uint32_t device, uint64_t inode) const;
  void Grow();
  void Erase(size_t at);

  std::vector<dev_t> devices_;
  std::unique_ptr<Slot[]> slots_;
  size_t capacity_ = 0;  // a power of two, or 0
  size_t size_ = 0;
  size_t peakBytes_ = 0;
};

}  // namespace volmera_host
