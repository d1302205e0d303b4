/*
 * Forwards every messenger call to the shared MessengerState and turns a reply id into a one-shot
 * answer. BinaryReply holds the id. A move hands the id over and zeroes the source, so only the
 * destination can answer. Destroying or overwriting an unanswered reply sends an empty one.
 */
#include "engine/host/binary_messenger.h"

#include <utility>

#include "engine/host/messenger_state.h"

namespace engine {

BinaryReply::BinaryReply(std::shared_ptr<MessengerState> state, uint64_t replyId)
    : state_(std::move(state)), replyId_(replyId) {}

// The moved-from reply is left with id 0, so its destructor sends nothing.
BinaryReply::BinaryReply(BinaryReply&& other) noexcept
    : state_(std::move(other.state_)), replyId_(std::exchange(other.replyId_, 0)) {}

BinaryReply& BinaryReply::operator=(BinaryReply&& other) noexcept {
  if (this != &other) {
    // The reply being overwritten is answered empty first; otherwise its id would be lost and the
    // app would wait on it.
    if (replyId_ != 0) (*this)(BinaryMessage());
    state_ = std::move(other.state_);
    replyId_ = std::exchange(other.replyId_, 0);
  }
  return *this;
}

BinaryReply::~BinaryReply() {
  if (replyId_ != 0) (*this)(BinaryMessage());
}

void BinaryReply::operator()(BinaryMessage reply) {
  // Clearing the id before replying makes every later call return early. For example, after
  // reply(bytes) the destructor sees 0 and sends nothing more.
  const uint64_t replyId = std::exchange(replyId_, 0);
  if (replyId == 0) return;
  state_->Reply(replyId, std::move(reply));
}

BinaryMessenger::BinaryMessenger(std::shared_ptr<MessengerState> state) : state_(std::move(state)) {}

uint64_t BinaryMessenger::SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
  return state_->SetHostHandler(channel, std::move(handler));
}

void BinaryMessenger::ClearMessageHandler(const std::string& channel, uint64_t registrationId) {
  state_->ClearHostHandler(channel, registrationId);
}

void BinaryMessenger::Send(const std::string& channel, BinaryMessage message) {
  state_->SendToApp(channel, std::move(message));
}

uint64_t BinaryMessenger::OpenStream(const std::string& channel) { return state_->OpenStream(channel); }

void BinaryMessenger::CloseStream(const std::string& channel, uint64_t streamId) {
  state_->CloseStream(channel, streamId);
}

void BinaryMessenger::SendOnStream(const std::string& channel, uint64_t streamId, BinaryMessage message) {
  state_->SendOnStream(channel, streamId, std::move(message));
}

void BinaryMessenger::AwaitStreamRoom(const std::string& channel, uint64_t streamId, size_t maxBytes,
                                      const std::function<bool()>& stopped) const {
  state_->AwaitStreamRoom(channel, streamId, maxBytes, stopped);
}

bool BinaryMessenger::available() const { return state_->available(); }

}  // namespace engine
