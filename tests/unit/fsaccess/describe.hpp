#pragma once
// Readable forms of query answers, so that a failed comparison shows what came back.
#include <cstdio>
#include <expected>
#include <string>

#include "common/os_error.hpp"
#include "fsaccess/entry_metadata.hpp"

namespace fsaccess_test {

inline std::string describe(const fsaccess::EntryMetadata& m) {
  char text[160];
  std::snprintf(text, sizeof text, "attributes 0x%x tag 0x%x size %llu", m.attributes,
                m.reparse_tag, static_cast<unsigned long long>(m.size));
  std::string out = text;
  if (m.identity.known) {
    std::snprintf(text, sizeof text, " identity %llu:%llu",
                  static_cast<unsigned long long>(m.identity.volume),
                  static_cast<unsigned long long>(m.identity.file));
    out += text;
  }
  return out;
}

// The domain is part of the error: the same number in the other one is
// another error.
inline std::string describe(const common::OsError& error) {
  return "error " + std::to_string(error.code) +
         (error.domain == common::ErrorDomain::windows ? " (Windows)" : " (POSIX)");
}

inline std::string describe(const std::expected<fsaccess::EntryMetadata, common::OsError>& result) {
  return result ? describe(*result) : describe(result.error());
}

}  // namespace fsaccess_test
