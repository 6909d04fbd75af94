#pragma once
// The record channel: an unbounded first-in first-out channel of record texts
// with any number of senders and one receiver. A message is the text of one
// record, or of several in a row, each but the last followed by a line feed. A send never waits for
// the receiver. The channel closes for the receiver once every sender has been released and every
// message sent before has been taken.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace scanner {

namespace detail {
struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::vector<std::string> messages;
  std::size_t senders = 0;
  bool receiver_alive = true;
  bool receiver_waiting = false;
};
}  // namespace detail

class RecordSender {
 public:
  // A copy is one more sending end; the channel stays open while any exists.
  RecordSender(const RecordSender& other);
  RecordSender(RecordSender&& other) noexcept = default;
  RecordSender& operator=(const RecordSender& other);
  RecordSender& operator=(RecordSender&& other) noexcept;
  ~RecordSender();

  // Queues one message; fatal when the receiver is gone or this sender
  // has been moved from.
  void send(std::string text);

  // Lets go of this sending end now (as destruction would).
  void release() noexcept;

 private:
  friend struct RecordChannel;
  explicit RecordSender(std::shared_ptr<detail::ChannelState> state);
  std::shared_ptr<detail::ChannelState> state_;
};

class RecordReceiver {
 public:
  RecordReceiver(RecordReceiver&&) noexcept = default;
  RecordReceiver& operator=(RecordReceiver&&) = delete;
  ~RecordReceiver();  // later sends fail

  // Waits until a message is there or the channel is closed. Replaces the
  // contents of batch with every message waiting, oldest first, and returns
  // true; returns false, leaving batch empty, once the channel is closed.
  bool receive_all(std::vector<std::string>& batch);

 private:
  friend struct RecordChannel;
  explicit RecordReceiver(std::shared_ptr<detail::ChannelState> state);
  std::shared_ptr<detail::ChannelState> state_;
};

struct RecordChannel {
  // A new channel with its first sender.
  RecordChannel();
  RecordSender sender;
  RecordReceiver receiver;
};

}  // namespace scanner
