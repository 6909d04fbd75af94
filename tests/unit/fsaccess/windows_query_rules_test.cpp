// The Windows metadata query over scripted Win32 calls: which calls are made,
// with which flags, and which answer wins.
#include "fsaccess/windows_query_rules.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "describe.hpp"

namespace {

namespace rules = fsaccess::windows_rules;
using common::OsError;
using fsaccess::EntryMetadata;
using fsaccess::FileIdentity;
using fsaccess::Links;
using fsaccess_test::describe;

using Result = std::expected<EntryMetadata, OsError>;

// Attributes of an entry that carries the reparse bit, once as a directory and once as a file. The
// bit alone does not make an entry a link: the cases pair these values with link tags and with
// tags that are no link.
constexpr std::uint32_t reparse_dir =
    fsaccess::attribute_directory | fsaccess::attribute_reparse_point;
constexpr std::uint32_t reparse_file =
    fsaccess::attribute_archive | fsaccess::attribute_reparse_point;
constexpr std::uint32_t dedup_tag = 0x80000013;  // IO_REPARSE_TAG_DEDUP: no name-surrogate bit

// Builds both the scripted answers and the expected results. Identity stays at its default unless
// asked for, because in this script only the information call, which works on an open handle,
// supplies one; search records and the attributes call leave it unknown.
EntryMetadata metadata(std::uint32_t attributes, std::uint64_t size, std::uint32_t tag = 0,
                       bool identity = false) {
  EntryMetadata m;
  m.attributes = attributes;
  m.size = size;
  m.reparse_tag = tag;
  if (identity) m.identity = FileIdentity{.volume = 7, .file = 42, .known = true};
  return m;
}

// The scripted calls stand for Win32 calls: they fail with Windows codes on
// every host.
Result failure(OsError error) { return std::unexpected(error); }
// Puts the bare number in the Windows error domain, so failure(2) differs from a posix error 2.
Result failure(std::uint32_t code) { return failure(rules::windows_error(code)); }

// Scripted answers; every call is written to the log, and so is every close.
struct Script {
  // Only whether the two open answers hold a value or an error matters; the int itself is not
  // read.
  std::expected<int, OsError> open_following = 1;
  std::expected<int, OsError> open_own = 1;
  // The defaults describe an ordinary five-byte file that opens and reports its identity, so a
  // case sets just the answers in which it differs.
  Result information = metadata(fsaccess::attribute_archive, 5, 0, true);
  std::expected<rules::AttributeTag, OsError> attribute_tag = rules::AttributeTag{};
  // The path-based calls fail by default, so a case that expects an answer from one of them has to
  // script it.
  Result find_entry = failure(2);
  Result attributes = failure(2);
};

class FakeCalls {
 public:
  // Logs one "close" for each successful open. The log pointer doubles as the ownership mark: a
  // move takes it and leaves null behind, so a moved-from handle is destroyed silently. Declaring
  // the move constructor also removes copying, which would otherwise log a second close.
  class Handle {
   public:
    explicit Handle(std::vector<std::string>* log) : log_(log) {}
    Handle(Handle&& other) noexcept : log_(std::exchange(other.log_, nullptr)) {}
    Handle& operator=(Handle&&) = delete;
    ~Handle() {
      if (log_ != nullptr) log_->push_back("close");
    }

   private:
    std::vector<std::string>* log_;
  };

  // Both arguments are kept as references, so the script and the log must outlive this object. The
  // tests pass a temporary FakeCalls and read their own log after it is gone.
  FakeCalls(const Script& script, std::vector<std::string>& log) : script_(script), log_(log) {}

  // The reparse-point flag alone decides which scripted open answers and which name is logged, so
  // a test can script a failing follow and a working own open on the same path.
  std::expected<Handle, OsError> open(const std::string& path, std::uint32_t flags) const {
    const bool own = (flags & rules::flag_open_reparse_point) != 0;
    log_.push_back((own ? "open own " : "open following ") + path);
    // With the reparse-point bit masked off, exactly the backup flag must remain, so a missing or
    // an additional flag fails the test. Win32 opens a directory handle only with that flag.
    EXPECT_EQ(flags & ~rules::flag_open_reparse_point, rules::flag_backup_semantics);
    const auto& answer = own ? script_.open_own : script_.open_following;
    if (!answer) return std::unexpected(answer.error());
    // The temporary is moved into the returned value and loses its log pointer, so this return
    // adds no close to the log.
    return Handle(&log_);
  }
  // The handle is ignored: the same answer serves a following and an own open, and only the logged
  // open tells which of them was asked.
  Result information(Handle&) const {
    log_.push_back("information");
    return script_.information;
  }
  std::expected<rules::AttributeTag, OsError> attribute_tag(Handle&) const {
    log_.push_back("attribute tag");
    return script_.attribute_tag;
  }
  // Works from the path without a handle, which is why the expected logs show no "close" after a
  // "find".
  Result find_entry(const std::string& path) const {
    log_.push_back("find " + path);
    return script_.find_entry;
  }
  Result attributes(const std::string& path) const {
    log_.push_back("attributes " + path);
    return script_.attributes;
  }

 private:
  const Script& script_;
  std::vector<std::string>& log_;
};

// A case checks two things: the result, and the exact sequence of calls that led to it. The second
// catches needless calls that leave the result unchanged.
struct QueryCase {
  const char* what;
  Links links;
  Script script;
  Result expected;
  std::vector<std::string> calls;
};

std::vector<QueryCase> query_cases() {
  const auto file = metadata(fsaccess::attribute_archive, 5, 0, true);
  // What a search finds for a symlink: its own attributes and tag, no size and no identity. Two
  // cases below use this same record, and whether it is accepted depends on the Links value.
  const auto symlink_record = metadata(reparse_file, 0, fsaccess::reparse_tag_symlink);
  std::vector<QueryCase> cases;

  cases.push_back({"a file, following links",
                   Links::follow,
                   {},
                   file,
                   {"open following p", "information", "close"}});
  cases.push_back({"a file, own metadata",
                   Links::dont_follow,
                   {},
                   file,
                   {"open own p", "information", "close"}});
  {
    Script s;
    // The information answer has tag 0 and the second call supplies the mount point tag. The
    // expected result joins them: attributes and identity from the first, the tag from the second.
    s.information = metadata(reparse_dir, 0, 0, true);
    s.attribute_tag = rules::AttributeTag{.attributes = reparse_dir,
                                          .reparse_tag = fsaccess::reparse_tag_mount_point};
    cases.push_back({"a junction's own metadata carries its tag",
                     Links::dont_follow,
                     s,
                     metadata(reparse_dir, 0, fsaccess::reparse_tag_mount_point, true),
                     {"open own p", "information", "attribute tag", "close"}});
  }
  {
    Script s;
    // The two calls disagree: information shows the reparse bit, the tag call does not. The tag
    // 0x80000013 is then dropped and the result keeps tag 0, with size 9 and the identity intact.
    s.information = metadata(reparse_file, 9, 0, true);
    s.attribute_tag =
        rules::AttributeTag{.attributes = fsaccess::attribute_archive, .reparse_tag = dedup_tag};
    cases.push_back({"a tag reported without the reparse bit is not taken",
                     Links::follow,
                     s,
                     metadata(reparse_file, 9, 0, true),
                     {"open following p", "information", "attribute tag", "close"}});
  }
  {
    Script s;
    // Without information there are no attributes to test for the reparse bit, so the log goes
    // straight to the close.
    s.information = failure(1);
    cases.push_back({"a failed information call is the result; the handle is closed",
                     Links::follow,
                     s,
                     failure(1),
                     {"open following p", "information", "close"}});
  }
  {
    Script s;
    s.information = metadata(reparse_file, 0, 0, true);
    // Information has already succeeded here, but its metadata is not returned with an unknown
    // tag; error 87 replaces it.
    s.attribute_tag = std::unexpected(rules::windows_error(87));
    cases.push_back({"a failed tag call is the result; the handle is closed",
                     Links::dont_follow,
                     s,
                     failure(87),
                     {"open own p", "information", "attribute tag", "close"}});
  }
  {
    Script s;
    s.open_following = std::unexpected(rules::windows_error(2));
    // The search is scripted to succeed, so a wrongly taken fallback would show in the result as a
    // size of 3 as well as in the log.
    s.find_entry = metadata(fsaccess::attribute_archive, 3);
    cases.push_back({"other open failures get no fallback",
                     Links::follow,
                     s,
                     failure(2),
                     {"open following p"}});
  }
  for (const OsError refusal : {rules::error_access_denied, rules::error_sharing_violation}) {
    Script s;
    s.open_following = std::unexpected(refusal);
    // The expected metadata has no identity, since no handle was ever opened. With no handle there
    // is also no close to log.
    s.find_entry = metadata(fsaccess::attribute_archive, 1024);
    cases.push_back({"a refused open is answered from the search record",
                     Links::follow,
                     s,
                     metadata(fsaccess::attribute_archive, 1024),
                     {"open following p", "find p"}});
  }
  // The numbers of the codes that take a fallback, in the other domain (EIO,
  // EPIPE, and a code errno does not have): other errors, so no fallback.
  for (const std::uint32_t code : {5u, 32u, 1920u}) {
    Script s;
    // The domain is part of the error. Matching on the number alone would take posix 5 for access
    // denied, run the search and return the 1024-byte record instead of the failure.
    s.open_following = std::unexpected(OsError{code, common::ErrorDomain::posix});
    s.find_entry = metadata(fsaccess::attribute_archive, 1024);
    cases.push_back({"a code of the same number in another domain gets no fallback",
                     Links::follow,
                     s,
                     failure(OsError{code, common::ErrorDomain::posix}),
                     {"open following p"}});
  }
  {
    Script s;
    // The search has to run before its record can be seen to be a link, so "find p" is logged even
    // though the record is thrown away. Returning it would give the link's attributes and size as
    // those of the target.
    s.open_following = std::unexpected(rules::error_sharing_violation);
    s.find_entry = symlink_record;
    cases.push_back({"a search record that is a link cannot answer for its target",
                     Links::follow,
                     s,
                     failure(rules::error_sharing_violation),
                     {"open following p", "find p"}});
  }
  {
    Script s;
    // The same record as in the case before, but the caller asked for the entry itself, so the
    // link's own attributes and tag are the right answer.
    s.open_own = std::unexpected(rules::error_access_denied);
    s.find_entry = symlink_record;
    cases.push_back({"a search record that is a link answers for itself",
                     Links::dont_follow,
                     s,
                     symlink_record,
                     {"open own p", "find p"}});
  }
  {
    Script s;
    s.open_following = std::unexpected(rules::error_access_denied);
    // The two failures carry different codes on purpose of telling them apart: the result must be
    // access denied from the open, not file not found from the search.
    s.find_entry = failure(rules::error_file_not_found);
    cases.push_back({"when the search fails too, the open's failure stands",
                     Links::follow,
                     s,
                     failure(rules::error_access_denied),
                     {"open following p", "find p"}});
  }
  {
    Script s;
    // Following fails, so the path is opened a second time as itself and goes through the
    // information and tag calls. The tag 0x8000001B lacks the Windows name-surrogate bit,
    // 0x20000000, so the entry does not stand for another one and its own metadata may answer.
    s.open_following = std::unexpected(rules::error_cant_access_file);
    s.information = metadata(reparse_file, 0, 0, true);
    s.attribute_tag = rules::AttributeTag{.attributes = reparse_file,
                                          .reparse_tag = 0x8000001B};  // an app execution alias
    cases.push_back({"an entry that cannot be followed is answered by its own metadata",
                     Links::follow,
                     s,
                     metadata(reparse_file, 0, 0x8000001B, true),
                     {"open following p", "open own p", "information", "attribute tag", "close"}});
  }
  {
    Script s;
    s.open_following = std::unexpected(rules::error_cant_access_file);
    s.information = metadata(reparse_file, 0, 0, true);
    // The script differs from the previous case in the tag alone. The own query runs to its end
    // and closes its handle, and its result is then discarded for the error of the first open,
    // because a link's metadata must not pass for its target's.
    s.attribute_tag = rules::AttributeTag{.attributes = reparse_file,
                                          .reparse_tag = fsaccess::reparse_tag_symlink};
    cases.push_back({"...unless it is a link",
                     Links::follow,
                     s,
                     failure(rules::error_cant_access_file),
                     {"open following p", "open own p", "information", "attribute tag", "close"}});
  }
  {
    Script s;
    s.open_following = std::unexpected(rules::error_cant_access_file);
    // The second open fails with code 2, but the caller gets the code of the first open. Code 2 is
    // no refusal either, so no search follows.
    s.open_own = std::unexpected(rules::windows_error(2));
    cases.push_back({"...or its own query fails",
                     Links::follow,
                     s,
                     failure(rules::error_cant_access_file),
                     {"open following p", "open own p"}});
  }
  {
    Script s;
    // The first open was already for the entry itself; a retry would repeat the same call.
    s.open_own = std::unexpected(rules::error_cant_access_file);
    cases.push_back({"no second query when links are not followed",
                     Links::dont_follow,
                     s,
                     failure(rules::error_cant_access_file),
                     {"open own p"}});
  }
  return cases;
}

TEST(WindowsQueryRules, Query) {
  for (const QueryCase& c : query_cases()) {
    std::vector<std::string> log;
    // The temporary FakeCalls lives until the end of this statement, so the log is complete,
    // closes included, when it is compared below.
    const Result result =
        rules::query_metadata(FakeCalls(c.script, log), std::string("p"), c.links);
    EXPECT_EQ(describe(result), describe(c.expected)) << c.what;
    EXPECT_EQ(log, c.calls) << c.what;
  }
}

// The attributes-only query on the same scripted calls. fast: its own answer
// stands (no handle, identity unknown); otherwise the full query ran.
struct AttributesCase {
  const char* what;
  Script script;
  bool fast;
  // The expected log of the attributes query alone. The case holds no expected result, because the
  // test derives that from the full query on the same script.
  std::vector<std::string> calls;
};

std::vector<AttributesCase> attributes_cases() {
  const auto target_file = metadata(fsaccess::attribute_archive, 100, 0, true);
  const auto target_dir = metadata(fsaccess::attribute_directory, 0, 0, true);
  // The log when the attributes answer is not enough: the full following query starts afresh after
  // it, and the fast call's answer contributes nothing.
  const std::vector<std::string> full_open = {"attributes p", "open following p", "information",
                                              "close"};
  std::vector<AttributesCase> cases;
  {
    Script s;
    s.attributes = metadata(fsaccess::attribute_archive, 100);
    // Agrees with the fast answer on attributes and size, so both queries describe the same file.
    // Only the identity differs, and the test clears it for fast cases.
    s.information = target_file;
    cases.push_back({"a plain file", s, true, {"attributes p"}});
  }
  {
    Script s;
    s.attributes = metadata(fsaccess::attribute_directory, 0);
    s.information = target_dir;
    cases.push_back({"a plain directory", s, true, {"attributes p"}});
  }
  {
    Script s;
    // Size 0 here against 100 for the target shows which of the two answers was returned.
    s.attributes = metadata(reparse_file, 0);  // the link itself
    s.information = target_file;
    cases.push_back({"a link to a file gives its target", s, false, full_open});
  }
  {
    Script s;
    s.attributes = metadata(reparse_dir, 0);
    s.information = target_dir;
    cases.push_back({"a link to a directory gives its target", s, false, full_open});
  }
  {
    Script s;
    s.attributes = metadata(reparse_file, 0);
    s.open_following = std::unexpected(rules::error_file_not_found);
    cases.push_back({"a dangling link fails as the full query does",
                     s,
                     false,
                     {"attributes p", "open following p"}});
  }
  {
    Script s;
    s.attributes = failure(rules::error_access_denied);
    s.open_following = std::unexpected(rules::error_access_denied);
    // All three calls fail with the same code, so the result cannot show whose failure it is; the
    // log shows that each was tried, in this order.
    s.find_entry = failure(rules::error_access_denied);
    cases.push_back({"access denied everywhere is the open's failure",
                     s,
                     false,
                     {"attributes p", "open following p", "find p"}});
  }
  {
    Script s;
    s.attributes = failure(rules::error_sharing_violation);
    s.open_following = std::unexpected(rules::error_sharing_violation);
    s.find_entry = metadata(fsaccess::attribute_archive, 1024);
    cases.push_back({"a file in use is answered from the search record",
                     s,
                     false,
                     {"attributes p", "open following p", "find p"}});
  }
  {
    Script s;
    s.attributes = metadata(reparse_file, 0);
    // Error 1920 is error_cant_access_file; after it the entry is opened again without following.
    s.open_following = std::unexpected(rules::error_cant_access_file);
    s.information = metadata(reparse_file, 0, 0, true);
    s.attribute_tag = rules::AttributeTag{.attributes = reparse_file,
                                          .reparse_tag = 0x8000001B};  // an app execution alias
    cases.push_back({"an entry that cannot be followed takes the 1920 retry",
                     s,
                     false,
                     {"attributes p", "open following p", "open own p", "information",
                      "attribute tag", "close"}});
  }
  {
    Script s;
    s.attributes = failure(rules::error_file_not_found);
    s.open_following = std::unexpected(rules::error_file_not_found);
    cases.push_back({"a missing path", s, false, {"attributes p", "open following p"}});
  }
  {
    Script s;
    s.attributes = failure(rules::error_path_not_found);
    // The fast call reports a missing path while the open succeeds. The success must win, so an
    // error from the fast call is not final, whatever its code.
    s.information = target_file;
    cases.push_back({"any failure of the fast call runs the full query", s, false, full_open});
  }
  {
    Script s;
    // The fast answer has the reparse bit but no tag, so it cannot tell a link from a deduplicated
    // file. The bit alone therefore sends the query to a handle, which yields the tag and the
    // identity.
    s.attributes = metadata(reparse_file, 9);
    s.information = metadata(reparse_file, 9, 0, true);
    s.attribute_tag = rules::AttributeTag{.attributes = reparse_file, .reparse_tag = dedup_tag};
    cases.push_back(
        {"a reparse point that is no link still takes the full query",
         s,
         false,
         {"attributes p", "open following p", "information", "attribute tag", "close"}});
  }
  return cases;
}

// Uses the full query as the reference: both queries run on the same script with separate logs,
// and their results must match. The log of the reference run is not checked, as the Query test
// covers those sequences.
TEST(WindowsQueryRules, QueryAttributes) {
  for (const AttributesCase& c : attributes_cases()) {
    std::vector<std::string> full_log;
    Result full =
        rules::query_metadata(FakeCalls(c.script, full_log), std::string("p"), Links::follow);
    // The fast path opens no handle and cannot know the identity, so it is cleared in the
    // reference before comparing. A failed reference has no metadata to change.
    if (c.fast && full) full->identity = FileIdentity{};
    std::vector<std::string> log;
    const Result result = rules::query_attributes(FakeCalls(c.script, log), std::string("p"));
    EXPECT_EQ(describe(result), describe(full)) << c.what;
    EXPECT_EQ(log, c.calls) << c.what;
  }
}

TEST(WindowsQueryRules, SearchRecordMetadata) {
  struct Case {
    std::uint32_t attributes, size_high, size_low, reserved0;
    EntryMetadata expected;
  };
  // The tag field counts only when the reparse bit is set, so 0xDEADBEEF on a plain file is
  // ignored. The size joins two 32-bit halves: high 1 and low 0xFFFFFFFF give 0x1FFFFFFFF, or
  // 8589934591, which a 32-bit shift or sum would lose.
  const Case cases[] = {
      {fsaccess::attribute_archive, 0, 12, 0xDEADBEEF, metadata(fsaccess::attribute_archive, 12)},
      {fsaccess::attribute_archive, 1, 0xFFFFFFFF, 0,
       metadata(fsaccess::attribute_archive, 0x1FFFFFFFF)},
      {reparse_dir, 0, 0, fsaccess::reparse_tag_mount_point,
       metadata(reparse_dir, 0, fsaccess::reparse_tag_mount_point)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(rules::metadata_from_search_record(c.attributes, c.size_high, c.size_low,
                                                          c.reserved0)),
              describe(c.expected));
  }
}

}  // namespace
