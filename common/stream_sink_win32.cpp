#include <windows.h>
#include <winternl.h>

#include <cstring>

#include "common/streams.hpp"
#include "common/utf.hpp"

// The native write call: unlike WriteFile it reports the NTSTATUS itself and
// is what console-less standard handles (files, pipes) are written with.
// mingw-w64's winternl.h does not declare it; ntdll exports it.
extern "C" NTSTATUS NTAPI NtWriteFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc_routine,
                                      PVOID apc_context, PIO_STATUS_BLOCK io_status, PVOID buffer,
                                      ULONG length, PLARGE_INTEGER byte_offset, PULONG key);

namespace common {

namespace {

constexpr SinkResult written{true, {}};

// Text for the console is converted in pieces of this many bytes; a piece
// never yields more UTF-16 units than it has bytes, and every piece is far
// below the size at which old consoles refused a write.
constexpr std::size_t console_piece_bytes = 4096;

class HandleSink final : public StreamSink {
 public:
  explicit HandleSink(DWORD which) : which_(which) {}

  SinkResult write(std::string_view bytes) override {
    // Asked on every write, the console question included: the program may
    // have been handed new standard handles, and a remembered answer could
    // belong to a closed handle whose value was reused.
    const HANDLE handle = GetStdHandle(which_);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return written;
    DWORD mode = 0;
    const bool console = GetConsoleMode(handle, &mode) != 0;
    return console ? write_console(handle, bytes) : write_file(handle, bytes);
  }

 private:
  static SinkResult failure(DWORD code) {
    // A handle that is not (or no longer) valid swallows the output.
    if (code == ERROR_INVALID_HANDLE) return written;
    return {false, OsError{code}};
  }

  static SinkResult write_file(HANDLE handle, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      const ULONG chunk = left < 0x40000000 ? static_cast<ULONG>(left) : 0x40000000;
      IO_STATUS_BLOCK io_status{};
      NTSTATUS status = NtWriteFile(handle, nullptr, nullptr, nullptr, &io_status,
                                    const_cast<char*>(data), chunk, nullptr, nullptr);
      if (status == STATUS_PENDING) {
        // A handle opened for overlapped I/O: the write completes later and
        // signals the handle itself.
        WaitForSingleObject(handle, INFINITE);
        status = io_status.Status;
      }
      if (status < 0) return failure(RtlNtStatusToDosError(status));
      if (io_status.Information == 0) return {false, OsError{ERROR_WRITE_FAULT}};
      data += io_status.Information;
      left -= io_status.Information;
    }
    return written;
  }

  SinkResult write_console(HANDLE handle, std::string_view bytes) {
    if (pending_size_ > 0) {
      // Complete the character whose first bytes came with the previous write.
      while (pending_size_ < sizeof pending_ && !bytes.empty() &&
             complete_utf8_prefix({pending_, pending_size_}) == 0) {
        pending_[pending_size_++] = bytes.front();
        bytes.remove_prefix(1);
      }
      if (complete_utf8_prefix({pending_, pending_size_}) == 0) return written;
      const std::size_t size = pending_size_;
      pending_size_ = 0;
      const SinkResult result = convert_and_write(handle, {pending_, size});
      if (!result.ok) return result;
    }
    while (!bytes.empty()) {
      std::string_view piece = bytes.substr(0, console_piece_bytes);
      const std::size_t complete = complete_utf8_prefix(piece);
      if (piece.size() == bytes.size()) {
        // The end of this write may stop inside a character; keep its start.
        const std::string_view tail = piece.substr(complete);
        std::memcpy(pending_, tail.data(), tail.size());
        pending_size_ = tail.size();
        bytes = {};
      } else {
        bytes.remove_prefix(complete);
      }
      const SinkResult result = convert_and_write(handle, piece.substr(0, complete));
      if (!result.ok) return result;
    }
    return written;
  }

  static SinkResult convert_and_write(HANDLE handle, std::string_view text) {
    wchar_t units[console_piece_bytes];
    std::size_t left = utf8_to_utf16(text, units);
    const wchar_t* cursor = units;
    while (left > 0) {
      DWORD count = 0;
      if (!WriteConsoleW(handle, cursor, static_cast<DWORD>(left), &count, nullptr)) {
        return failure(GetLastError());
      }
      if (count == 0) return {false, OsError{ERROR_WRITE_FAULT}};
      cursor += count;
      left -= count;
    }
    return written;
  }

  DWORD which_;
  // The first bytes of a character split between two writes (at most three).
  char pending_[4] = {};
  std::size_t pending_size_ = 0;
};

}  // namespace

StreamSink& standard_sink(StreamId id) {
  static HandleSink output(STD_OUTPUT_HANDLE);
  static HandleSink error(STD_ERROR_HANDLE);
  return id == StreamId::output ? static_cast<StreamSink&>(output) : error;
}

}  // namespace common
