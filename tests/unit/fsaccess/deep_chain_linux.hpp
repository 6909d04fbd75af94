#pragma once
// A chain of directories below a folder, so deep that its full paths pass the
// kernel's path limit. Built and taken down relative to a descriptor held for
// every level, since no call on a full path reaches its lower levels.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace fsaccess_test {

class DeepChain {
 public:
  // Levels of name_length-byte names until the deepest path is at least
  // min_length bytes long.
  DeepChain(const std::string& base, std::size_t min_length, std::size_t name_length = 200) {
    path_ = base;
    levels_.push_back(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (char letter = 'a'; path_.size() < min_length; letter = letter == 'z' ? 'a' : letter + 1) {
      const std::string name(name_length, letter);
      if (::mkdirat(levels_.back(), name.c_str(), 0755) != 0) {
        ADD_FAILURE() << "mkdirat failed at depth " << names_.size();
        return;
      }
      levels_.push_back(::openat(levels_.back(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      names_.push_back(name);
      path_ += '/' + name;
    }
  }
  DeepChain(const DeepChain&) = delete;
  DeepChain& operator=(const DeepChain&) = delete;

  ~DeepChain() {
    for (auto entry = made_.rbegin(); entry != made_.rend(); ++entry)
      ::unlinkat(levels_.back(), entry->first.c_str(), entry->second ? AT_REMOVEDIR : 0);
    for (std::size_t level = names_.size(); level > 0; --level) {
      ::close(levels_[level]);
      ::unlinkat(levels_[level - 1], names_[level - 1].c_str(), AT_REMOVEDIR);
    }
    ::close(levels_[0]);
  }

  // The deepest directory's full path, and the first level's name.
  const std::string& path() const { return path_; }
  const std::string& first_name() const { return names_.front(); }
  std::size_t depth() const { return names_.size(); }

  // Entries in the deepest directory.
  void make_file(const std::string& name, std::size_t size) {
    const int fd = ::openat(levels_.back(), name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    const std::string bytes(size, 'x');
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(size));
    ::close(fd);
    made_.emplace_back(name, false);
  }
  void make_dir(const std::string& name) {
    ASSERT_EQ(::mkdirat(levels_.back(), name.c_str(), 0755), 0) << name;
    made_.emplace_back(name, true);
  }
  void make_symlink(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlinkat(target.c_str(), levels_.back(), name.c_str()), 0) << name;
    made_.emplace_back(name, false);
  }

 private:
  std::string path_;
  std::vector<int> levels_;  // the base, then every level of the chain
  std::vector<std::string> names_;
  std::vector<std::pair<std::string, bool>> made_;  // name, is a directory
};

}  // namespace fsaccess_test
