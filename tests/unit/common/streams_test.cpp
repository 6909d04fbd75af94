#include "common/streams.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/fatal.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace common {
namespace {

// Records every write the stream hands to the platform.
class RecordingSink final : public StreamSink {
 public:
  SinkResult write(std::string_view bytes) override {
    writes.emplace_back(bytes);
    return result;
  }
  std::string all() const {
    std::string joined;
    for (const std::string& write : writes) joined += write;
    return joined;
  }

  std::vector<std::string> writes;
  SinkResult result{true, {}};
};

constexpr std::size_t buffer_size = Stream::line_buffer_size;

TEST(LineBufferedStream, SendsALineInOneWriteOnceItsLineFeedArrives) {
  RecordingSink sink;
  Stream stream(StreamId::output, sink, true);
  stream.write("abc");
  stream.write("def");
  EXPECT_TRUE(sink.writes.empty());
  stream.write("\nnext");
  EXPECT_EQ(sink.writes, std::vector<std::string>{"abcdef\n"});
  stream.write("1\nlast 1\nlast 2\n");
  EXPECT_EQ(sink.writes, (std::vector<std::string>{"abcdef\n", "next1\nlast 1\nlast 2\n"}));
  stream.write("tail");
  stream.flush();
  EXPECT_EQ(sink.writes.back(), "tail");
  stream.flush();
  EXPECT_EQ(sink.writes.size(), 3u);
}

TEST(LineBufferedStream, SendsALineThatFillsTheBufferExactlyInOneWrite) {
  RecordingSink sink;
  Stream stream(StreamId::output, sink, true);
  const std::string line(buffer_size - 1, 'x');
  stream.write(line);
  stream.write("\n");
  EXPECT_EQ(sink.writes, std::vector<std::string>{line + "\n"});
}

TEST(LineBufferedStream, KeepsAFittingFirstLineWholeWhenMoreFollowsInTheSameWrite) {
  RecordingSink sink;
  Stream stream(StreamId::output, sink, true);
  const std::string start(900, 'a');
  const std::string second(200, 'b');
  stream.write(start);
  stream.write("x\n" + second + "\n");
  EXPECT_EQ(sink.writes, (std::vector<std::string>{start + "x\n", second + "\n"}));
}

TEST(LineBufferedStream, PassesALineLongerThanTheBufferThrough) {
  const std::string line(3000, 'q');
  for (const std::size_t piece : {line.size(), std::size_t{100}}) {
    SCOPED_TRACE(piece);
    RecordingSink sink;
    Stream stream(StreamId::output, sink, true);
    for (std::size_t at = 0; at < line.size(); at += piece) stream.write(line.substr(at, piece));
    stream.write("\n");
    EXPECT_EQ(sink.all(), line + "\n");
    for (const std::string& write : sink.writes) EXPECT_LE(write.size(), line.size() + 1);
  }
}

TEST(LineBufferedStream, WritesABatchOfLinesInOneWrite) {
  RecordingSink sink;
  Stream stream(StreamId::output, sink, true);
  stream.write("waiting ");
  const std::vector<std::string> lines{"first", "", "third"};
  stream.write_lines(lines);
  EXPECT_EQ(sink.writes, std::vector<std::string>{"waiting first\n\nthird\n"});
}

TEST(LineBufferedStream, SplitsALargeBatchBetweenLinesOnly) {
  RecordingSink sink;
  Stream stream(StreamId::output, sink, true);
  const std::size_t bound = Stream::batch_bound;
  // Short lines, then lines longer than the bound, then short ones again.
  std::vector<std::string> lines(3 * bound / 100, std::string(99, 's'));
  lines.insert(lines.end(), 2, std::string(bound + 10, 'L'));
  lines.insert(lines.end(), 5, "tail");
  stream.write_lines(lines);

  std::string expected;
  for (const std::string& line : lines) expected += line + "\n";
  EXPECT_EQ(sink.all(), expected);
  ASSERT_GT(sink.writes.size(), 3u);
  for (const std::string& write : sink.writes) {
    EXPECT_EQ(write.back(), '\n');
    // Over the bound only by the one line that could not wait.
    EXPECT_LE(write.size(), bound + 11);
  }
}

TEST(UnbufferedStream, WritesEachTextAtOnce) {
  RecordingSink sink;
  Stream stream(StreamId::error, sink, false);
  stream.write("no line feed");
  EXPECT_EQ(sink.writes, std::vector<std::string>{"no line feed"});
}

TEST(Stream, AFailedWriteIsFatalAndNamesTheStream) {
  constexpr OsError broken_pipe{32};
  for (const auto& [id, name] :
       {std::pair{StreamId::output, "stdout"}, {StreamId::error, "stderr"}}) {
    RecordingSink sink;
    sink.result = {false, broken_pipe};
    Stream stream(id, sink, id == StreamId::output);
    try {
      stream.write("line\n");
      ADD_FAILURE() << "no failure for " << name;
    } catch (const Fatal& fatal) {
      EXPECT_EQ(fatal.message(),
                std::string("failed printing to ") + name + ": " + os_error_text(broken_pipe));
    }
    // The failed bytes are not tried again.
    stream.flush();
    EXPECT_EQ(sink.writes.size(), 1u);
    EXPECT_FALSE(stream.try_write("more"));
  }
}

// Takes a while over every write, so that a text written in several pieces
// would let another thread's text in between if the lock were let go.
class SlowSink final : public StreamSink {
 public:
  SinkResult write(std::string_view bytes) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard lock(mutex);
    writes.emplace_back(bytes);
    return {true, {}};
  }
  std::mutex mutex;
  std::vector<std::string> writes;
};

TEST(Stream, WritesTheTextOfSeveralPiecesWithoutLettingAnotherThreadIn) {
  SlowSink sink;
  Stream stream(StreamId::error, sink, false);
  std::thread other([&] {
    for (int i = 0; i < 20; ++i) stream.write("other\n");
  });
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(stream.try_write({"head ", "long message", "\n"}));
  other.join();
  ASSERT_EQ(sink.writes.size(), 80u);
  for (std::size_t at = 0; at < sink.writes.size(); ++at) {
    if (sink.writes[at] != "head ") continue;
    ASSERT_LT(at + 2, sink.writes.size());
    EXPECT_EQ(sink.writes[at + 1] + sink.writes[at + 2], "long message\n") << at;
  }
}

// The platform sink of standard output, pointed for a moment at a pipe.
class StandardOutputSink : public testing::Test {
 protected:
  void SetUp() override {
    std::fflush(stdout);
#if defined(_WIN32)
    saved_ = GetStdHandle(STD_OUTPUT_HANDLE);
    ASSERT_TRUE(CreatePipe(&read_end_, &write_end_, nullptr, 0));
    SetStdHandle(STD_OUTPUT_HANDLE, write_end_);
#else
    saved_ = dup(STDOUT_FILENO);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    read_end_ = ends[0];
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
#endif
  }
  void TearDown() override { restore(); }

  // Puts the real standard output back, so that failures can be printed.
  void restore() {
    if (restored_) return;
    restored_ = true;
#if defined(_WIN32)
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    if (read_end_ != nullptr) CloseHandle(read_end_);
    CloseHandle(write_end_);
#else
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    if (read_end_ >= 0) close(read_end_);
#endif
  }

  std::string read_some() {
    char buffer[64];
#if defined(_WIN32)
    DWORD count = 0;
    if (!ReadFile(read_end_, buffer, sizeof buffer, &count, nullptr)) return "<read failed>";
#else
    const ssize_t count = read(read_end_, buffer, sizeof buffer);
    if (count < 0) return "<read failed>";
#endif
    return std::string(buffer, static_cast<std::size_t>(count));
  }

  void close_read_end() {
#if defined(_WIN32)
    CloseHandle(read_end_);
    read_end_ = nullptr;
#else
    close(read_end_);
    read_end_ = -1;
#endif
  }

  // Leaves standard output without a valid handle.
  void invalidate() {
#if defined(_WIN32)
    SetStdHandle(STD_OUTPUT_HANDLE, INVALID_HANDLE_VALUE);
#else
    close(STDOUT_FILENO);
#endif
  }

  bool restored_ = false;
#if defined(_WIN32)
  HANDLE saved_ = nullptr;
  HANDLE read_end_ = nullptr;
  HANDLE write_end_ = nullptr;
#else
  int saved_ = -1;
  int read_end_ = -1;
#endif
};

TEST_F(StandardOutputSink, WritesBytesFailsOnAClosedPipeAndSwallowsWithoutAHandle) {
  StreamSink& sink = standard_sink(StreamId::output);
  const SinkResult sent = sink.write("hello \xC3\xA9\n");
  const std::string received = read_some();
  close_read_end();
  const SinkResult broken = sink.write("x\n");
  invalidate();
  const SinkResult swallowed = sink.write("x\n");
  restore();

  EXPECT_TRUE(sent.ok);
  EXPECT_EQ(received, "hello \xC3\xA9\n");
  EXPECT_FALSE(broken.ok);
#if defined(_WIN32)
  // ERROR_NO_DATA or ERROR_BROKEN_PIPE, depending on the pipe's state.
  EXPECT_TRUE(broken.error.code == 232 || broken.error.code == 109) << broken.error.code;
#else
  // Not a SIGPIPE: the process is still here to see EPIPE.
  EXPECT_EQ(broken.error.code, static_cast<std::uint32_t>(EPIPE));
#endif
  EXPECT_TRUE(swallowed.ok);
}

#if !defined(_WIN32)
// Event loops hand their children non-blocking pipes. While the reader pauses
// the pipe fills and write() says EAGAIN; the sink waits and writes the rest.
TEST_F(StandardOutputSink, WaitsForANonBlockingPipeWhoseReaderPauses) {
  ASSERT_EQ(fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK), 0);
  std::string text(1 << 20, '\0');
  for (std::size_t at = 0; at < text.size(); ++at) text[at] = static_cast<char>('a' + at % 26);
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    char buffer[4096];
    while (received.size() < text.size()) {
      const ssize_t count = read(read_end_, buffer, sizeof buffer);
      if (count <= 0) break;
      received.append(buffer, static_cast<std::size_t>(count));
    }
  });
  const SinkResult sent = standard_sink(StreamId::output).write(text);
  // The pipe's only write end goes, so the reader ends even after a failure.
  dup2(saved_, STDOUT_FILENO);
  reader.join();
  restore();
  EXPECT_TRUE(sent.ok) << sent.error.code;
  EXPECT_TRUE(received == text) << received.size() << " of " << text.size() << " bytes";
}
#endif

}  // namespace
}  // namespace common
