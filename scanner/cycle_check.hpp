#pragma once
// Whether a directory that a visit is about to enter is already on its chain
// of descent, which a link back to an ancestor makes it: entering it would
// revisit the same directories along ever longer paths. The check keeps what
// the visit knows of each directory on the chain: the time stamps and, when
// its type test gave it, the identity.
//
// A tested directory's identity is known when its type test took the full
// query: on Windows for every reparse point (links among them), on POSIX
// always. Otherwise it is asked for only when the directory's time stamps
// equal those of a directory on the chain: a directory shows the same stamps
// along every path that reaches it, so one whose stamps match none is none of
// them. That covers a plain directory below a link and a link that the
// platform does not show as one (Wine shows Unix symbolic links as their
// targets). Stamps that change meanwhile (an entry added to a directory on
// the chain) can let one level of a cycle through; the next directory of the
// cycle, unchanged, is caught.
//
// The marks make both questions constant in time: whether any directory on
// the chain has the identity, and whether any has the stamps. Only where the
// stamps match are the directories with those stamps looked at one by one,
// which a real cycle needs once.
#include <cstddef>
#include <vector>

#include "fsaccess/entry_metadata.hpp"
#include "fsaccess/file_system.hpp"
#include "fsaccess/native_path.hpp"
#include "fsaccess/path_chain.hpp"
#include "scanner/chain_marks.hpp"

namespace scanner {

template <fsaccess::FileSystem FS>
class CycleCheck {
 public:
  explicit CycleCheck(const FS& file_system) : fs_(file_system) {}

  // A directory joins the chain, as its own type test found it.
  void push(const fsaccess::EntryMetadata& tested) {
    levels_.push_back({tested.times, tested.identity, tested.identity.known});
    marks_.identities.add(tested.identity);
    marks_.times.add(tested.times);
  }

  // The deepest directory leaves the chain.
  void pop() {
    const Level& level = levels_.back();
    marks_.identities.remove(level.identity);
    marks_.times.remove(level.times);
    levels_.pop_back();
    asked_below_ = std::min(asked_below_, levels_.size());
  }

  // Whether the directory that the type test found (tested) at path is one on
  // the chain, whose paths chain holds, level by level.
  [[nodiscard]] bool on_chain(const fsaccess::EntryMetadata& tested, fsaccess::NativePathView path,
                              const fsaccess::PathChain& chain) {
    if (tested.identity.known) return identity_on_chain(tested.identity, chain);
    if (!marks_.times.contains(tested.times)) return false;
    auto full = fs_.query_path_metadata(path, fsaccess::Links::follow);
    if (!full || !full->identity.known) return false;
    for (std::size_t at = 0; at < levels_.size(); ++at) {
      if (levels_[at].times == tested.times && identity_of(at, chain) == full->identity)
        return true;
    }
    return false;
  }

 private:
  struct Level {
    fsaccess::FileTimes times;
    fsaccess::FileIdentity identity;
    bool identity_asked = false;
  };

  // Whether a directory on the chain has the identity. Those whose identity
  // is still unknown are asked for it, shallowest first, up to the first that
  // has it; every level below asked_below_ has been asked.
  bool identity_on_chain(const fsaccess::FileIdentity& identity, const fsaccess::PathChain& chain) {
    if (marks_.identities.contains(identity)) return true;
    for (; asked_below_ < levels_.size(); ++asked_below_) {
      if (identity_of(asked_below_, chain) == identity) {
        ++asked_below_;
        return true;
      }
    }
    return false;
  }

  // Each directory on the chain is asked at most once; a known answer joins
  // the chain's marks.
  const fsaccess::FileIdentity& identity_of(std::size_t at, const fsaccess::PathChain& chain) {
    Level& level = levels_[at];
    if (!level.identity_asked) {
      level.identity_asked = true;
      auto metadata = fs_.query_path_metadata(chain.path(at), fsaccess::Links::follow);
      if (metadata) level.identity = metadata->identity;
      marks_.identities.add(level.identity);
    }
    return level.identity;
  }

  const FS& fs_;
  std::vector<Level> levels_;
  ChainMarks marks_;
  std::size_t asked_below_ = 0;  // every level below this has been asked its identity
};

}  // namespace scanner
