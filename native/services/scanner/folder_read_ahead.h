// Opens and reads, on a few threads of its own, the folders that the scan's depth-first walk
// will enter next, so that the walk finds them ready and mostly builds entries. The walk still
// takes every folder in its own order and sees exactly the items it would have read itself;
// a folder that no thread has started on yet it simply reads itself, so it never waits for
// work that is not under way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "native/services/scanner/opened_folder.h"

namespace volmera_host {

class FolderReadAhead {
 public:
  // At most this many folders are being read or wait read for the walk at any time: a bound
  // on memory and on open descriptors whatever the shape of the tree.
  static constexpr size_t kMaxHeldFolders = 64;

  struct Request;

  // The requests for the subfolders in one folder's head; those the walk has not taken when
  // it leaves the folder (after a stop) are called off, and any still being read waited for,
  // so that no thread reads through the folder once it is closed.
  class Requests {
   public:
    Requests() = default;
    Requests(Requests&&) = default;
    Requests& operator=(Requests&&) = delete;
    ~Requests();

    // The request for the head item `index`, or none.
    Request* For(size_t index) const { return index < byHeadIndex_.size() ? byHeadIndex_[index].get() : nullptr; }

   private:
    friend class FolderReadAhead;
    FolderReadAhead* owner_ = nullptr;
    std::vector<std::shared_ptr<Request>> byHeadIndex_;
  };

  // `threads` 0 reads nothing ahead: the walk then reads every folder itself as it comes.
  explicit FolderReadAhead(int threads);
  // Joins every thread.
  ~FolderReadAhead();
  FolderReadAhead(const FolderReadAhead&) = delete;
  FolderReadAhead& operator=(const FolderReadAhead&) = delete;

  // How many head items a folder is opened with: none when nothing is read ahead, so the walk
  // then reads each folder as it goes, as a plain walk does.
  size_t headItems() const { return headItems_; }

  // Asks for the subfolders in `folder`'s head to be read ahead, the first of them first and
  // before anything asked earlier, as a depth-first walk will want them. `folder` must outlive
  // the returned requests.
  Requests RequestSubfolders(const OpenedFolder& folder);
  // The folder of `request`, as read ahead, or read now when no thread has started on it.
  std::unique_ptr<OpenedFolder> Take(Request& request);

 private:
  void Work();
  void CallOff(Request& request);
  void WaitUntilRead(std::unique_lock<std::mutex>& lock, const Request& request);

  const size_t headItems_;
  std::mutex mutex_;
  std::condition_variable workToDo_;   // for the threads: a request waits and there is room
  std::condition_variable folderRead_;  // for the walk: the request it waits for is read
  const Request* awaited_ = nullptr;    // what the walk waits for, so no other read wakes it
  // The waiting requests, and only those, the next to read first: one the walk takes or calls
  // off before it is read leaves at once, so the queue never holds more than the walk's open
  // folders asked for, however long the threads are held up.
  std::list<std::shared_ptr<Request>> queue_;
  size_t held_ = 0;                             // folders being read, or read and not yet taken
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace volmera_host
