/*
 * Exercises a channel that carries text records from several senders to one receiver. Senders are
 * copied to share the channel, and it closes once the last copy is released or destroyed; the
 * receiver takes whatever is waiting in batches until then. The threaded tests therefore release
 * the channel's own sender before joining the receiver, which would otherwise wait forever.
 */
#include "scanner/record_channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/fatal.hpp"

namespace scanner {
namespace {

// Blocks until the channel has closed and been emptied. One batch vector serves all rounds, which
// works because receive_all replaces its contents.
std::vector<std::string> drain(RecordReceiver& receiver) {
  std::vector<std::string> all, batch;
  while (receiver.receive_all(batch)) all.insert(all.end(), batch.begin(), batch.end());
  return all;
}

TEST(RecordChannel, DeliversEverythingSentBeforeTheLastSenderIsReleased) {
  RecordChannel channel;
  RecordSender second = channel.sender;
  channel.sender.send("a");
  second.send("b");
  channel.sender.release();
  // The channel is still open here, since the second sender has not been released.
  second.send("c");
  second.release();
  EXPECT_EQ(drain(channel.receiver), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(RecordChannel, HandsOverEverythingWaitingInOneBatch) {
  RecordChannel channel;
  for (const char* text : {"1", "2", "3"}) channel.sender.send(text);
  std::vector<std::string> batch;
  ASSERT_TRUE(channel.receiver.receive_all(batch));
  EXPECT_EQ(batch, (std::vector<std::string>{"1", "2", "3"}));
  channel.sender.release();
  EXPECT_FALSE(channel.receiver.receive_all(batch));
  // The batch held three records before this call, so a final receive must clear it as well as
  // return false.
  EXPECT_TRUE(batch.empty());
}

TEST(RecordChannel, WakesAWaitingReceiverForASendAndForTheClose) {
  RecordChannel channel;
  std::optional<std::vector<std::string>> received;
  std::thread receiver([&] { received = drain(channel.receiver); });
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    // Each thread owns a copy of the sender, which goes away with the thread and so counts as its
    // release.
    senders.emplace_back([sender = channel.sender, t]() mutable {
      for (int i = 0; i < 1000; ++i) sender.send(std::to_string(t) + ":" + std::to_string(i));
    });
  }
  channel.sender.release();
  for (auto& s : senders) s.join();
  receiver.join();  // returns only once the channel has closed
  ASSERT_TRUE(received.has_value());
  ASSERT_EQ(received->size(), 4000u);
  // Each sender's messages keep their order.
  std::vector<int> next(4, 0);
  for (const auto& m : *received) {
    int t = m[0] - '0';
    // Records of different senders may interleave, so a counter per sender checks the order: after
    // "2:0" the next one from sender 2 must be "2:1".
    EXPECT_EQ(m, std::to_string(t) + ":" + std::to_string(next[t]++));
  }
}

// A sleeping receiver is not woken for every record, but a lone record still
// reaches it while its sender stays open and sends nothing more.
TEST(RecordChannel, ALoneRecordReachesASleepingReceiver) {
  RecordChannel channel;
  std::promise<std::vector<std::string>> first_batch;
  std::thread receiver([&] {
    std::vector<std::string> batch;
    if (channel.receiver.receive_all(batch)) first_batch.set_value(batch);
    drain(channel.receiver);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the receiver is asleep by now
  channel.sender.send("lone");
  auto arrived = first_batch.get_future();
  const bool in_time = arrived.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Released and joined before the assertion, because leaving the test with a joinable thread
  // would end the whole program.
  channel.sender.release();
  receiver.join();
  ASSERT_TRUE(in_time);
  EXPECT_EQ(arrived.get(), std::vector<std::string>{"lone"});
}

TEST(RecordChannel, SendingAfterTheReceiverIsGoneIsFatal) {
  std::optional<RecordSender> sender;
  {
    RecordChannel channel;
    // This copy outlives the channel and its receiver, which are destroyed at the end of the
    // block.
    sender = channel.sender;
  }
  EXPECT_THROW(sender->send("late"), common::Fatal);
}

}  // namespace
}  // namespace scanner
