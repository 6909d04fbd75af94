// The Windows entry path rule and platform path form, over both unit types that
// hold UTF-16 (char16_t on every host, wchar_t as the Win32 backend uses it).
#include "fsaccess/windows_path_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace rules = fsaccess::windows_rules;
using common::OsError;

template <class Char>
std::basic_string<Char> units(std::string_view ascii) {
  return std::basic_string<Char>(ascii.begin(), ascii.end());
}

template <class Char>
std::string ascii(std::basic_string_view<Char> text) {
  std::string out;
  for (Char unit : text) out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  return out;
}

template <class Char>
class WindowsPathRules : public ::testing::Test {};
using UnitTypes = ::testing::Types<char16_t, wchar_t>;
TYPED_TEST_SUITE(WindowsPathRules, UnitTypes);

struct EntryPathCase {
  std::string_view directory;
  std::string_view name;
  std::string_view expected;
};

constexpr EntryPathCase entry_path_cases[] = {
    {R"(D:\data)", "sub", R"(D:\data\sub)"},
    {R"(D:\data\)", "sub", R"(D:\data\sub)"},
    {R"(D:\data/)", "sub", R"(D:\data/sub)"},
    {R"(D:)", "sub", R"(D:sub)"},
    {R"(.)", "sub", R"(.\sub)"},
    {R"()", "sub", R"(sub)"},
    // Outside the extended-length form the directory is kept exactly as given.
    {R"(D:\data\\)", "sub", R"(D:\data\\sub)"},
    {R"(\\server\share)", "sub", R"(\\server\share\sub)"},
    {R"(D:x)", "sub", R"(D:x\sub)"},
    {R"(1:)", "sub", R"(1:\sub)"},
    // The extended-length form is rebuilt from its components.
    {R"(\\?\D:\data)", "sub", R"(\\?\D:\data\sub)"},
    {R"(\\?\D:\data\)", "sub", R"(\\?\D:\data\sub)"},
    {R"(\\?\D:\\data\\\x\\\)", "sub", R"(\\?\D:\data\x\sub)"},
    {R"(\\?\D:)", "sub", R"(\\?\D:\sub)"},
    {R"(\\?\D:\)", "sub", R"(\\?\D:\sub)"},
    {R"(\\?\UNC\server\share\\)", "sub", R"(\\?\UNC\server\share\sub)"},
    {R"(\\?\)", "sub", R"(\\?\sub)"},
    // "/" is an ordinary unit in the extended-length form.
    {R"(\\?\D:\a/b/)", "sub", R"(\\?\D:\a/b/\sub)"},
};

TYPED_TEST(WindowsPathRules, EntryPath) {
  using Char = TypeParam;
  using View = std::basic_string_view<Char>;
  // A buffer that held an earlier, longer path, as the walk reuses it.
  std::basic_string<Char> out = units<Char>(R"(C:\some\earlier\much\longer\entry\path)");
  for (const EntryPathCase& c : entry_path_cases) {
    const auto directory = units<Char>(c.directory);
    const auto name = units<Char>(c.name);
    rules::entry_path_into(out, View(directory), View(name));
    EXPECT_EQ(ascii(View(out)), c.expected) << "directory " << c.directory;
  }
}

// A stand-in for GetFullPathNameW that answers with a fixed absolute path and
// keeps to the call's buffer contract.
template <class Char>
struct FakeFullPath {
  explicit FakeFullPath(std::basic_string<Char> absolute_path, std::uint32_t error_code = 0)
      : absolute(std::move(absolute_path)), error(error_code) {}

  std::basic_string<Char> absolute;
  std::uint32_t error;  // nonzero: the call fails with it
  std::vector<std::basic_string<Char>> inputs;

  std::expected<std::uint32_t, OsError> operator()(const Char* input, std::uint32_t buffer_units,
                                                   Char* buffer) {
    inputs.emplace_back(input);
    if (error != 0) return std::unexpected(rules::windows_error(error));
    const auto length = static_cast<std::uint32_t>(absolute.size());
    if (length + 1 > buffer_units) return length + 1;
    absolute.copy(buffer, length);
    buffer[length] = Char(0);
    return length;
  }
};

struct FormCase {
  std::string input;
  std::string absolute;  // what the full-path call returns; empty: it must not be called
  std::string expected;
};

// Paths of the given length: drive-absolute and server paths.
std::string drive_path(std::size_t length) {
  std::string path = R"(C:\)";
  path.resize(length, 'a');
  return path;
}
std::string server_path(std::size_t length) {
  std::string path = R"(\\server\share\)";
  path.resize(length, 'b');
  return path;
}

std::vector<FormCase> form_cases() {
  const std::string long_tail(300, 'c');
  return {
      {"", "", ""},
      {R"(\\?\C:\x)", "", R"(\\?\C:\x)"},
      {R"(\\?\C:\)" + long_tail, "", R"(\\?\C:\)" + long_tail},
      {R"(\??\C:\x)", "", R"(\??\C:\x)"},
      {R"(C:\x)", "", R"(C:\x)"},
      {R"(C:/x)", "", R"(C:/x)"},
      {R"(C:)", "", R"(C:)"},
      {R"(\\server\share)", "", R"(\\server\share)"},
      {R"(//server/share)", "", R"(//server/share)"},
      {R"(\\.\C:\x)", "", R"(\\.\C:\x)"},
      {drive_path(246), "", drive_path(246)},
      {server_path(246), "", server_path(246)},
      {drive_path(247), drive_path(247), R"(\\?\)" + drive_path(247)},
      {server_path(247), server_path(247), R"(\\?\UNC\)" + server_path(247).substr(2)},
      {R"(\\.\C:\)" + long_tail, R"(\\.\C:\)" + long_tail, R"(\\?\C:\)" + long_tail},
      {"//?/C:/" + long_tail, R"(\\?\C:\)" + long_tail, R"(\\?\C:\)" + long_tail},
      {"x", R"(C:\cwd\x)", R"(\\?\C:\cwd\x)"},
      {R"(.\x)", R"(C:\cwd\x)", R"(\\?\C:\cwd\x)"},
      {R"(\x)", R"(C:\x)", R"(\\?\C:\x)"},
      {R"(/x)", R"(C:\x)", R"(\\?\C:\x)"},
      {R"(C:x)", R"(C:\cwd\x)", R"(\\?\C:\cwd\x)"},
      // A first unit that is a separator is no drive letter.
      {R"(\:\x)", R"(C:\:\x)", R"(\\?\C:\:\x)"},
      // A relative path under a server's current directory.
      {"x", R"(\\server\share\x)", R"(\\?\UNC\server\share\x)"},
      // A result in no known form gets no prefix.
      {"x", R"(weird)", R"(weird)"},
      // Longer than the first buffer: the call is repeated with the size it asked for.
      {"x", R"(C:\)" + std::string(600, 'd'), R"(\\?\C:\)" + std::string(600, 'd')},
  };
}

TYPED_TEST(WindowsPathRules, PlatformPathForm) {
  using Char = TypeParam;
  using View = std::basic_string_view<Char>;
  for (const FormCase& c : form_cases()) {
    FakeFullPath<Char> full_path(units<Char>(c.absolute));
    const auto input = units<Char>(c.input);
    const auto form = rules::platform_path_form(View(input), full_path);
    ASSERT_TRUE(form.has_value()) << "input " << c.input;
    EXPECT_EQ(ascii(View(*form)), c.expected) << "input " << c.input;
    if (c.absolute.empty()) {
      EXPECT_TRUE(full_path.inputs.empty()) << "input " << c.input;
    } else {
      ASSERT_FALSE(full_path.inputs.empty()) << "input " << c.input;
      // The call sees the path as given, NUL-terminated, with no prefix added.
      EXPECT_EQ(ascii(View(full_path.inputs.back())), c.input);
    }
  }
}

TYPED_TEST(WindowsPathRules, PlatformPathFormGrowsTheBufferUntilTheResultFits) {
  using Char = TypeParam;
  using View = std::basic_string_view<Char>;
  // The absolute path grows between calls, as when another thread changes the
  // current directory meanwhile.
  struct Growing {
    std::vector<std::uint32_t> buffer_sizes;
    std::expected<std::uint32_t, OsError> operator()(const Char*, std::uint32_t buffer_units,
                                                     Char* buffer) {
      buffer_sizes.push_back(buffer_units);
      const std::basic_string<Char> absolute = units<Char>(
          R"(C:\)" + std::string(600 + 100 * std::min<std::size_t>(buffer_sizes.size(), 3), 'e'));
      const auto length = static_cast<std::uint32_t>(absolute.size());
      if (length + 1 > buffer_units) return length + 1;
      absolute.copy(buffer, length);
      buffer[length] = Char(0);
      return length;
    }
  } growing;
  const auto input = units<Char>("x");
  const auto form = rules::platform_path_form(View(input), growing);
  ASSERT_TRUE(form.has_value());
  EXPECT_EQ(ascii(View(*form)), R"(\\?\C:\)" + std::string(900, 'e'));
  EXPECT_EQ(growing.buffer_sizes, (std::vector<std::uint32_t>{512, 704, 804, 904}));
}

TYPED_TEST(WindowsPathRules, PlatformPathFormFailures) {
  using Char = TypeParam;
  using View = std::basic_string_view<Char>;
  // A NUL unit would end the path early for the platform and name another file,
  // whatever the rest of the path looks like.
  for (std::string_view input : {std::string_view("a\0b", 3), std::string_view("C:\\a\0", 5),
                                 std::string_view("\\\\?\\C:\\\0", 8), std::string_view("\0", 1)}) {
    FakeFullPath<Char> full_path(units<Char>(R"(C:\x)"));
    const auto path = units<Char>(input);
    const auto form = rules::platform_path_form(View(path), full_path);
    ASSERT_FALSE(form.has_value());
    EXPECT_EQ(form.error(), rules::error_invalid_parameter);
    EXPECT_TRUE(full_path.inputs.empty());
  }

  FakeFullPath<Char> failing({}, 206);
  const auto relative = units<Char>("x");
  const auto form = rules::platform_path_form(View(relative), failing);
  ASSERT_FALSE(form.has_value());
  EXPECT_EQ(form.error(), rules::windows_error(206));  // ERROR_FILENAME_EXCED_RANGE
}

// Names that a listing returns and the Win32 path rules would change: those
// ending in a dot or a blank, and DOS device names with or without an extension.
TYPED_TEST(WindowsPathRules, NamesThatThePathRulesChange) {
  using Char = TypeParam;
  using View = std::basic_string_view<Char>;
  const std::pair<std::string_view, bool> cases[] = {
      {"trailing dot.", true},
      {"trailing space ", true},
      {"a.b.c..", true},
      {"...", true},
      {"aux.txt", true},
      {"con", true},
      {"nul.log", true},
      {"COM1", true},
      {"lpt9.tar.gz", true},
      {"Con .txt", true},
      {"conin$", true},
      {"nul:x", true},
      {"x", false},
      {"a.b", false},
      {".hidden", false},
      {"console", false},
      {"COM10", false},
      {"com0", false},
      {"nul_", false},
      {" lead", false},
  };
  for (const auto& [name, changed] : cases) {
    const auto text = units<Char>(name);
    EXPECT_EQ(rules::name_changed_by_path_rules(View(text)), changed) << "name '" << name << "'";
  }
  // COM and LPT also take the superscript digits.
  const std::basic_string<Char> superscript = {Char('c'), Char('o'), Char('m'), Char(0xB2)};
  EXPECT_TRUE(rules::name_changed_by_path_rules(View(superscript)));
}

struct EntryFormCase {
  std::string folder_exact_form;  // of the folder, when it has one
  std::string name;
  std::string path;
  std::string absolute;  // what the full-path call returns; empty: it must not be called
  std::string expected;
  bool exact;
};

std::vector<EntryFormCase> entry_form_cases() {
  return {
      // Plain names in a plain folder: the platform path form, as for any path.
      {"", "sub", R"(D:\data\sub)", "", R"(D:\data\sub)", false},
      {"", "sub", R"(rel\sub)", R"(C:\cwd\rel\sub)", R"(\\?\C:\cwd\rel\sub)", false},
      // A name the rules change: the folder resolved as today, the name kept.
      {"", "trailing dot.", R"(D:\data\trailing dot.)", R"(D:\data\)",
       R"(\\?\D:\data\trailing dot.)", true},
      {"", "con", R"(D:\data/con)", R"(D:\data\)", R"(\\?\D:\data\con)", true},
      {"", "a.b.c..", R"(D:\d.\..\x\a.b.c..)", R"(D:\x\)", R"(\\?\D:\x\a.b.c..)", true},
      {"", "nul.log", R"(D:nul.log)", R"(D:\cwd)", R"(\\?\D:\cwd\nul.log)", true},
      {"", "COM1", R"(COM1)", R"(C:\cwd)", R"(\\?\C:\cwd\COM1)", true},
      {"", "aux.txt", R"(\\server\share\aux.txt)", R"(\\server\share\)",
       R"(\\?\UNC\server\share\aux.txt)", true},
      {"", "trailing space ", R"(\\?\D:\\x\trailing space )", "", R"(\\?\D:\x\trailing space )",
       true},
      // Below a folder that has an exact form, every name follows it as listed.
      {R"(\\?\D:\data\con)", "sub", R"(D:\data\con\sub)", "", R"(\\?\D:\data\con\sub)", true},
      {R"(\\?\D:\data\con)", "x.", R"(D:\data\con\x.)", "", R"(\\?\D:\data\con\x.)", true},
      // A resolved form that takes no extended-length prefix: as any path.
      {"", "con", R"(x\con)", R"(weird)", R"(weird)", false},
  };
}

TYPED_TEST(WindowsPathRules, EntryPlatformForm) {
  using Char = TypeParam;
  using View = std::basic_string_view<Char>;
  for (const EntryFormCase& c : entry_form_cases()) {
    FakeFullPath<Char> full_path(units<Char>(c.absolute));
    const auto folder = units<Char>(c.folder_exact_form);
    const auto name = units<Char>(c.name);
    const auto path = units<Char>(c.path);
    const auto form = rules::entry_platform_form(View(folder), View(name), View(path), full_path);
    ASSERT_TRUE(form.has_value()) << "path " << c.path;
    EXPECT_EQ(ascii(View(form->form)), c.expected) << "path " << c.path;
    EXPECT_EQ(form->exact, c.exact) << "path " << c.path;
    EXPECT_EQ(full_path.inputs.empty(), c.absolute.empty()) << "path " << c.path;
  }
}

}  // namespace
