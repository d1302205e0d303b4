/*
 * Reads a scan's subfolders on worker threads ahead of a depth-first walk. RequestSubfolders
 * queues one Request per head folder, and Work pops requests under one mutex and reads them
 * outside it. Each popped request counts in held_ until Take or CallOff releases it, which wakes a
 * thread for the freed room. Requests' destructor calls off whatever the walk left untaken, first
 * waiting for any read still going through the parent.
 */
#include "native/services/scanner/folder_read_ahead.h"

#include <system_error>

namespace volmera_host {

struct FolderReadAhead::Request {
  // kWaiting means queued. Work moves a request to kReading and then kRead, and the walk ends it
  // with kTaken or kCalledOff, from which nothing moves on.
  enum class State { kWaiting, kReading, kRead, kTaken, kCalledOff };

  const OpenedFolder* parent;
  const platform::ListedItem* item;
  State state = State::kWaiting;
  std::list<std::shared_ptr<Request>>::iterator inQueue{};  // while waiting
  std::unique_ptr<OpenedFolder> folder = nullptr;  // once read; none when reading it failed
};

FolderReadAhead::Requests::~Requests() {
  for (const std::shared_ptr<Request>& request : byHeadIndex_) {
    if (request) owner_->CallOff(*request);
  }
}

FolderReadAhead::FolderReadAhead(int threads) : headItems_(threads > 0 ? OpenedFolder::kHeadItems : 0) {
  try {
    for (int i = 0; i < threads; ++i) threads_.emplace_back(&FolderReadAhead::Work, this);
  } catch (const std::system_error&) {
    // Fewer threads only read less ahead; with none the walk reads everything itself.
  }
}

FolderReadAhead::~FolderReadAhead() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  workToDo_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

FolderReadAhead::Requests FolderReadAhead::RequestSubfolders(const OpenedFolder& folder) {
  Requests requests;
  if (threads_.empty()) return requests;
  requests.owner_ = this;
  const std::vector<platform::ListedItem>& head = folder.head();
  requests.byHeadIndex_.resize(head.size());
  for (size_t i = 0; i < head.size(); ++i) {
    if (head[i].kind == platform::ItemKind::kFolder) {
      requests.byHeadIndex_[i] = std::make_shared<Request>(Request{.parent = &folder, .item = &head[i]});
    }
  }
  size_t added = 0;
  {
    std::lock_guard lock(mutex_);
    // Walking backwards and pushing to the front puts the first subfolder first, ahead of older
    // requests. Head [A, file, C] onto queue [X] gives [C, X], then [A, C, X]. List iterators stay
    // valid as others come and go, so inQueue can be erased later.
    for (auto it = requests.byHeadIndex_.rbegin(); it != requests.byHeadIndex_.rend(); ++it) {
      if (*it) {
        queue_.push_front(*it);
        (*it)->inQueue = queue_.begin();
        ++added;
      }
    }
  }
  if (added == 1) workToDo_.notify_one();
  if (added > 1) workToDo_.notify_all();
  return requests;
}

std::unique_ptr<OpenedFolder> FolderReadAhead::Take(Request& request) {
  std::unique_lock lock(mutex_);
  if (request.state == Request::State::kWaiting) {
    // Not started, so it leaves the queue and is read here rather than waited for; held_ never
    // counted it.
    queue_.erase(request.inQueue);
    request.state = Request::State::kTaken;
    lock.unlock();
    return OpenedFolder::Open(*request.parent, *request.item, headItems());
  }
  WaitUntilRead(lock, request);
  request.state = Request::State::kTaken;
  --held_;
  std::unique_ptr<OpenedFolder> folder = std::move(request.folder);
  lock.unlock();
  // The freed slot may let a thread stopped at kMaxHeldFolders go on.
  workToDo_.notify_one();
  // A read that threw left no folder; reading again lets the failure surface on the walk.
  if (!folder) folder = OpenedFolder::Open(*request.parent, *request.item, headItems());
  return folder;
}

void FolderReadAhead::CallOff(Request& request) {
  std::unique_lock lock(mutex_);
  if (request.state == Request::State::kTaken || request.state == Request::State::kCalledOff) return;
  const bool wasHeld = request.state != Request::State::kWaiting;
  if (!wasHeld) queue_.erase(request.inQueue);
  // A thread that is reading it still works through the parent, which is about to close.
  WaitUntilRead(lock, request);
  request.state = Request::State::kCalledOff;
  std::unique_ptr<OpenedFolder> unused = std::move(request.folder);
  if (wasHeld) {
    --held_;
    lock.unlock();
    workToDo_.notify_one();
  }
}

void FolderReadAhead::WaitUntilRead(std::unique_lock<std::mutex>& lock, const Request& request) {
  // awaited_ lets Work notify only for this request; a request that is waiting or already read
  // passes the predicate at once.
  awaited_ = &request;
  folderRead_.wait(lock, [&] { return request.state != Request::State::kReading; });
  awaited_ = nullptr;
}

void FolderReadAhead::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (ending_) return;
    // Sleeps until requests arrive or room is freed; after any wake-up the loop checks again.
    if (queue_.empty() || held_ >= kMaxHeldFolders) {
      workToDo_.wait(lock);
      continue;
    }
    std::shared_ptr<Request> request = std::move(queue_.front());
    queue_.pop_front();
    request->state = Request::State::kReading;
    ++held_;
    // The read runs without the lock, while held_ already counts it toward the bound.
    lock.unlock();
    std::unique_ptr<OpenedFolder> folder;
    try {
      folder = OpenedFolder::Open(*request->parent, *request->item, headItems_);
    } catch (...) {
      // The walk reads it again itself and meets the failure there.
    }
    lock.lock();
    request->folder = std::move(folder);
    request->state = Request::State::kRead;
    if (awaited_ == request.get()) folderRead_.notify_one();
  }
}

}  // namespace volmera_host
