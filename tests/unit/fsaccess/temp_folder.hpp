#pragma once
// A fresh temporary folder per test, with helpers that build a fixture tree in
// it. The helpers use std::filesystem, not the code under test; on Windows they
// go through the extended-length form so that trees deeper than the classic
// 260-unit limit can be built.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fsaccess/native_path.hpp"

namespace fsaccess_test {

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() /
        ("fsaccess-test-" + std::to_string(ticks) + "-" + std::to_string(random()));
    root_ = root.native();
    std::filesystem::create_directory(helper_path(""));
  }

  void TearDown() override {
    std::error_code ignored;
#if defined(_WIN32)
    // libstdc++'s directory iteration on Windows cannot follow paths past the
    // classic limit (it falls back to listing another directory), so the tree
    // is taken down entry by entry, newest first, with no iteration at all.
    for (auto entry = created_.rbegin(); entry != created_.rend(); ++entry) {
      std::filesystem::remove(*entry, ignored);
    }
    std::filesystem::remove(helper_path(""), ignored);
#else
    std::filesystem::remove_all(helper_path(""), ignored);
#endif
  }

  // The native path of a "/"-separated UTF-8 path below the folder, as a
  // program would be handed it (absolute, no extended-length prefix).
  fsaccess::NativePath path(std::string_view relative = "") const {
    fsaccess::NativePath out = root_;
    if (!relative.empty()) {
      out.push_back(separator);
      out += native(relative);
    }
    return out;
  }

  void make_dir(std::string_view relative) {
    created_.push_back(helper_path(relative));
    std::filesystem::create_directory(created_.back());
  }

  void make_file(std::string_view relative, std::size_t size) {
    created_.push_back(helper_path(relative));
    std::ofstream file(created_.back(), std::ios::binary);
    ASSERT_TRUE(file) << "cannot create " << relative;
    file << std::string(size, 'x');
  }

  // Six levels of directories with 60-unit names ("aaa…/bbb…/…/fff…"), an
  // 11-byte "file" in the deepest: paths past 360 units, beyond the classic
  // limit. Returns the relative path of the deepest directory.
  std::string make_long_chain() {
    std::string relative;
    for (char level = 'a'; level < 'g'; ++level) {
      if (!relative.empty()) relative += '/';
      relative += std::string(long_chain_name_length, level);
      make_dir(relative);
    }
    make_file(relative + "/file", 11);
    return relative;
  }
  static constexpr std::size_t long_chain_name_length = 60;

  // A "/"-separated UTF-8 path in native units, separators included.
  static fsaccess::NativePath native(std::string_view relative) {
    std::u8string text(relative.begin(), relative.end());
    fsaccess::NativePath out = std::filesystem::path(text).native();
    for (auto& unit : out) {
      if (unit == '/') unit = separator;
    }
    return out;
  }

#if defined(_WIN32)
  static constexpr fsaccess::NativePath::value_type separator = L'\\';
#else
  static constexpr fsaccess::NativePath::value_type separator = '/';
#endif

 private:
  std::filesystem::path helper_path(std::string_view relative) const {
#if defined(_WIN32)
    return std::filesystem::path(L"\\\\?\\" + path(relative));
#else
    return std::filesystem::path(path(relative));
#endif
  }

  fsaccess::NativePath root_;
  std::vector<std::filesystem::path> created_;
};

}  // namespace fsaccess_test
