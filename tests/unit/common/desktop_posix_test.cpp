#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/desktop.hpp"
#include "common/desktop_rules.hpp"

namespace common {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets an environment variable (or unsets it, for nullopt) for the life of
// the object, then puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Desktop : public testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("desktop-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A stand-in program on PATH that writes its arguments, one a line, to
  // <name>.called and ends with the status given.
  void stand_in(const std::string& name, int status) {
    fs::create_directories(folder_ / "bin");
    const fs::path script = folder_ / "bin" / name;
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                          << (folder_ / (name + ".called")).string() << ".part\n/bin/mv "
                          << (folder_ / (name + ".called")).string() << ".part "
                          << (folder_ / (name + ".called")).string() << "\nexit " << status << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }

  // The arguments the stand-in was called with, once it has been (within a
  // few seconds), or nullopt.
  std::optional<std::string> called(const std::string& name) {
    const fs::path record = folder_ / (name + ".called");
    for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(10ms);
    if (!fs::exists(record)) return std::nullopt;
    return contents(record);
  }

  fs::path folder_;
};

TEST_F(Desktop, PrivateFileHasMode0600WhateverTheUmaskAndTheFileItReplaces) {
  const fs::path path = folder_ / "address";
  std::ofstream(path) << "old";
  fs::permissions(path, fs::perms(0644));
  const mode_t old_umask = umask(0);
  const std::expected<void, OsError> written = write_private_file(path.native(), "new");
  umask(old_umask);
  ASSERT_TRUE(written);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(contents(path), "new");
}

TEST_F(Desktop, PrivateFileReplacesASymbolicLinkNotItsTarget) {
  const fs::path target = folder_ / "target";
  std::ofstream(target) << "target";
  fs::create_symlink(target, folder_ / "address");
  ASSERT_TRUE(write_private_file((folder_ / "address").native(), "new"));
  EXPECT_EQ(contents(target), "target");
  EXPECT_FALSE(fs::is_symlink(folder_ / "address"));
  EXPECT_EQ(contents(folder_ / "address"), "new");
}

TEST_F(Desktop, UserDataFolderFollowsXdgDataHomeWhenItIsAbsolute) {
  const ScopedVariable home("HOME", (folder_ / "home").string());
  {
    const ScopedVariable xdg("XDG_DATA_HOME", (folder_ / "xdg" / "data").string());
    const std::expected<NativeString, OsError> folder = user_data_folder();
    ASSERT_TRUE(folder.has_value()) << os_error_text(folder.error());
    EXPECT_EQ(*folder, (folder_ / "xdg" / "data" / "disk-usage-toolkit").string());
    EXPECT_EQ(mode_of(*folder), 0700u);
    EXPECT_EQ(mode_of(folder_ / "xdg"), 0700u);
    // Asked again, the folder that is there does.
    EXPECT_EQ(user_data_folder(), folder);
  }
  for (const std::optional<std::string>& xdg :
       {std::optional<std::string>{}, std::optional<std::string>{"relative/data"},
        std::optional<std::string>{""}}) {
    const ScopedVariable variable("XDG_DATA_HOME", xdg);
    const std::expected<NativeString, OsError> folder = user_data_folder();
    ASSERT_TRUE(folder.has_value()) << os_error_text(folder.error());
    EXPECT_EQ(*folder, (folder_ / "home" / ".local" / "share" / "disk-usage-toolkit").string());
    EXPECT_EQ(mode_of(*folder), 0700u);
  }
  EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(Desktop, UserDataFolderThatIsAFileIsAnError) {
  const ScopedVariable xdg("XDG_DATA_HOME", folder_.string());
  std::ofstream(folder_ / "disk-usage-toolkit") << "a file";
  EXPECT_FALSE(user_data_folder());
}

TEST_F(Desktop, HomeFolderFallsBackToThePasswordDatabase) {
  {
    const ScopedVariable home("HOME", folder_.string());
    EXPECT_EQ(home_folder(), folder_.string());
  }
  const ScopedVariable home("HOME", std::nullopt);
  const std::expected<NativeString, OsError> folder = home_folder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(folder->starts_with("/"));
}

TEST_F(Desktop, ShowInFileManagerAsksOverDbus) {
  stand_in("gdbus", 0);
  stand_in("xdg-open", 0);
  const ScopedVariable path("PATH", (folder_ / "bin").string() + ":/usr/bin:/bin");
  const std::string item = "/data/it's a \"file\" \xC3\xA9";
  ASSERT_TRUE(show_in_file_manager(item));
  std::string expected;
  for (const std::string& argument : show_items_arguments(file_uri(item))) {
    expected += argument + "\n";
  }
  EXPECT_EQ(called("gdbus"), expected);
  EXPECT_FALSE(fs::exists(folder_ / "xdg-open.called"));
}

TEST_F(Desktop, ShowInFileManagerOpensTheContainingFolderWhenDbusFails) {
  stand_in("gdbus", 1);
  stand_in("xdg-open", 0);
  const ScopedVariable path("PATH", (folder_ / "bin").string() + ":/usr/bin:/bin");
  ASSERT_TRUE(show_in_file_manager("/data/my folder/file"));
  EXPECT_TRUE(called("gdbus"));
  EXPECT_EQ(called("xdg-open"), "/data/my folder\n");
}

TEST_F(Desktop, ShowInFileManagerWithoutGdbusOpensTheFolder) {
  stand_in("xdg-open", 0);
  const ScopedVariable path("PATH", (folder_ / "bin").string());
  ASSERT_TRUE(show_in_file_manager("/file"));
  EXPECT_EQ(called("xdg-open"), "/\n");
}

TEST_F(Desktop, ShowInFileManagerRefusesARelativePath) {
  stand_in("gdbus", 0);
  const ScopedVariable path("PATH", (folder_ / "bin").string());
  EXPECT_FALSE(show_in_file_manager("data/file"));
  EXPECT_FALSE(show_in_file_manager(""));
  EXPECT_FALSE(fs::exists(folder_ / "gdbus.called"));
}

TEST_F(Desktop, OpenInBrowserStartsXdgOpenWithTheAddressAlone) {
  stand_in("xdg-open", 0);
  const ScopedVariable path("PATH", (folder_ / "bin").string());
  ASSERT_TRUE(open_in_browser("http://127.0.0.1:8123/?secret=a b;$(x)"));
  EXPECT_EQ(called("xdg-open"), "http://127.0.0.1:8123/?secret=a b;$(x)\n");
}

TEST_F(Desktop, OpenInBrowserRefusesWhatIsNoWebAddress) {
  stand_in("xdg-open", 0);
  const ScopedVariable path("PATH", (folder_ / "bin").string());
  EXPECT_FALSE(open_in_browser("/usr/bin/xterm"));
  EXPECT_FALSE(open_in_browser("file:///etc/passwd"));
  EXPECT_FALSE(fs::exists(folder_ / "xdg-open.called"));
}

TEST_F(Desktop, OpenInBrowserWithoutXdgOpenIsAnError) {
  const ScopedVariable path("PATH", (folder_ / "empty").string());
  EXPECT_EQ(open_in_browser("http://127.0.0.1:1/").error(), OsError{ENOENT});
}

}  // namespace
}  // namespace common
