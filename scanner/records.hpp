#pragma once
// The scanner's output records and their compact JSON text. Keys are fixed per
// kind and written in ascending byte order; every text is one line's worth,
// without the line feed. Building a text cannot fail.
#include <cstdint>
#include <string>
#include <string_view>

namespace scanner {

// A regular file met in a visited directory; the size is the listing's.
struct FileRecord {
  std::string_view file;    // path text of the file
  std::string_view parent;  // path text of the visited directory
  std::uint64_t total_size = 0;
};

// A subdirectory of a visited directory with the total of its whole tree.
struct SubfolderRecord {
  std::string_view parent;     // path text of the visited directory
  std::string_view subfolder;  // path text of the subdirectory
  std::uint64_t total_size = 0;
};

// How far one visit has got through its listing, in percent.
struct ProgressRecord {
  double progress = 0.0;
};

// The end of the scan.
struct CompleteRecord {};

std::string record_text(const FileRecord& record);

// The FileRecords of the files of one folder, whose paths' texts all start
// with the folder's text (parent): the parts that every record shares are
// made once, so that each record escapes only the rest of its own path. The
// text of each is that of record_text.
class FileRecordTexts {
 public:
  explicit FileRecordTexts(std::string_view parent);

  // Appends the text of the FileRecord of the file whose path text is parent
  // followed by rest, and a line feed.
  void append_line(std::string& out, std::string_view rest, std::uint64_t total_size) const;

  // The bytes of a line taken by the parts that every line shares.
  [[nodiscard]] std::size_t shared_size() const noexcept {
    return file_start_.size() + parent_.size();
  }

 private:
  std::string file_start_;  // up to the escaped parent in "file"
  std::string parent_;      // the rest of the record up to the size
};
std::string record_text(const SubfolderRecord& record);
std::string record_text(const ProgressRecord& record);
std::string record_text(const CompleteRecord& record);

// Appends the JSON string form of UTF-8 text: quotes, backslash and control
// bytes escaped, every other byte (DEL and non-ASCII included) as it is.
void append_json_string(std::string& out, std::string_view text);

// Appends the shortest decimal digits that read back as the same double, laid
// out as plain digits with a fraction for exponents up to 16 and down to -4
// ("100.0", "0.00025"), in exponent form otherwise ("1e16", "1.5e-7").
// The value must be finite and positive.
void append_json_double(std::string& out, double value);

}  // namespace scanner
