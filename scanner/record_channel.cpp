#include "scanner/record_channel.hpp"

#include <chrono>
#include <thread>
#include <utility>

#include "common/fatal.hpp"

namespace scanner {
namespace {

// Records arrive a few microseconds apart, and going to sleep costs the
// sender a wake-up call and both threads a context switch per record. Before
// sleeping, the receiver gives the processor away this many times, which lets
// a sender run and usually finds a record there when it comes back.
constexpr int yields_before_sleeping = 3;

// A receiver asleep is woken by a send only once this many messages wait;
// fewer are taken when it looks again by itself, at most a wait_interval
// later. A scan then pays one wake-up per batch of records instead of one
// every few records, and no record waits more than about a millisecond.
constexpr std::size_t messages_per_wake = 256;
constexpr std::chrono::milliseconds wait_interval{1};

std::shared_ptr<detail::ChannelState> new_state() {
  auto state = std::make_shared<detail::ChannelState>();
  state->senders = 1;
  return state;
}

}  // namespace

RecordChannel::RecordChannel() : sender(new_state()), receiver(sender.state_) {}

RecordSender::RecordSender(std::shared_ptr<detail::ChannelState> state)
    : state_(std::move(state)) {}

RecordSender::RecordSender(const RecordSender& other) : state_(other.state_) {
  if (state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
}

RecordSender& RecordSender::operator=(const RecordSender& other) {
  if (this != &other) *this = RecordSender(other);
  return *this;
}

RecordSender& RecordSender::operator=(RecordSender&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

RecordSender::~RecordSender() { release(); }

void RecordSender::release() noexcept {
  if (!state_) return;
  bool wake = false;
  {
    std::lock_guard lock(state_->mutex);
    wake = --state_->senders == 0 && state_->receiver_waiting;
  }
  // The last sender gone closes the channel: a waiting receiver must learn it.
  if (wake) state_->ready.notify_one();
  state_.reset();
}

void RecordSender::send(std::string text) {
  if (!state_) common::fail("sending on a released record sender");
  bool wake = false;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive)
      common::fail("failed sending a record: the receiving end of the channel is gone");
    state_->messages.push_back(std::move(text));
    // Only a receiver that is actually asleep needs the (costly) wake-up.
    wake = state_->receiver_waiting && state_->messages.size() >= messages_per_wake;
    if (wake) state_->receiver_waiting = false;
  }
  if (wake) state_->ready.notify_one();
}

RecordReceiver::RecordReceiver(std::shared_ptr<detail::ChannelState> state)
    : state_(std::move(state)) {}

RecordReceiver::~RecordReceiver() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->receiver_alive = false;
}

bool RecordReceiver::receive_all(std::vector<std::string>& batch) {
  batch.clear();
  std::unique_lock lock(state_->mutex);
  for (int i = 0; i < yields_before_sleeping && state_->messages.empty() && state_->senders != 0;
       ++i) {
    lock.unlock();
    std::this_thread::yield();
    lock.lock();
  }
  while (state_->messages.empty()) {
    if (state_->senders == 0) return false;
    state_->receiver_waiting = true;
    state_->ready.wait_for(lock, wait_interval);
  }
  state_->receiver_waiting = false;
  // The emptied batch goes back to the senders, keeping its capacity.
  batch.swap(state_->messages);
  return true;
}

}  // namespace scanner
