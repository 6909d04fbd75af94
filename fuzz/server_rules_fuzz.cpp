// The rules by which spacemap's server reads what a page sends it.
//  - A request body: parse_flat_object never fails but by refusing; every
//    string it returns is valid UTF-8 and comes back the same through
//    json_string and a second parse.
//  - Any bytes written with json_string read back as their UTF-8 repair.
//  - The Host rule takes only the three loopback names with the port.
//  - path_is_within: a path is within itself when it is within anything, and
//    what lies below a path within a root is within it too (for a name that
//    is not made of dots).
//  - The record tally gives the same figures however the stream is split.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf.hpp"
#include "fuzz/check.hpp"
#include "server/json.hpp"
#include "server/path_rules.hpp"
#include "server/record_tally.hpp"
#include "server/request_rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (const auto object = server::parse_flat_object(input)) {
    for (const auto& [key, value] : *object) {
      FUZZ_CHECK(common::is_valid_utf8(key), fuzz::shown(key));
      if (!value) continue;
      const auto again = server::parse_flat_object("{\"v\":" + server::json_string(*value) + "}");
      FUZZ_CHECK(again && again->at("v") == *value, fuzz::shown(*value));
    }
  }

  const auto written = server::parse_flat_object("{\"v\":" + server::json_string(input) + "}");
  FUZZ_CHECK(written && written->at("v") == common::utf8_lossy(input), fuzz::shown(input));

  if (server::host_is_ours(input, 8765))
    FUZZ_CHECK(input == "127.0.0.1:8765" || input == "[::1]:8765" ||
                   (input.size() == 14 && input.ends_with(":8765")),
               fuzz::shown(input));

  const auto split = input.find('\n');
  if (split != std::string_view::npos) {
    const std::string path(input.substr(0, split));
    const std::string root(input.substr(split + 1));
    if (server::path_is_within(path, root)) {
      const std::string below = path.ends_with('/') ? path : path + "/";
      FUZZ_CHECK(server::path_is_within(path, path), fuzz::shown(path));
      FUZZ_CHECK(server::path_is_within(below + "child", root), fuzz::shown(path));
      FUZZ_CHECK(!server::path_is_within(below + "..", root), fuzz::shown(path));
    }
  }

  server::RecordTally whole;
  whole.add(input);
  server::RecordTally parts;
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  parts.add(input.substr(0, cut));
  parts.add(input.substr(cut));
  FUZZ_CHECK(whole.lines() == parts.lines() && whole.files() == parts.files() &&
                 whole.total() == parts.total() && whole.completes() == parts.completes(),
             fuzz::shown(input));
  return 0;
}
