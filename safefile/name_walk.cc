// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/name_walk.h"

#include <algorithm>
#include <cerrno>
#include <forward_list>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "safefile/host_facts.h"
#include "safefile/name_grammar.h"
#include "safefile/trust.h"

namespace ziri {
namespace {

constexpr int kMaxLinkHops = 40;

// Returns `component` with its ASCII letters in one case.
std::string InCase(std::string_view component, bool upper) {
  std::string out(component);
  for (char& c : out) c = upper ? UpperAscii(c) : LowerAscii(c);
  return out;
}

// The names looked for in one directory listing: the component walked
// and, in the current directory, the one a later walk will look up there.
struct Search {
  Matches names[2];
  int count = 1;
};

void ConsiderEntry(void* context, std::string_view entry) {
  auto* search = static_cast<Search*>(context);
  for (int i = 0; i < search->count; ++i) {
    Matches& name = search->names[i];
    if (EqualsIgnoringAsciiCase(entry, name.wanted)) {
      // One match as a rule: room for it alone, not the vector's growth.
      if (name.spellings.empty()) name.spellings.reserve(1);
      name.spellings.emplace_back(entry);
    }
  }
}

// What the lookup of one entry found.
struct LookedUpEntry {
  std::string spelling;
  bool exists = false;
  // A component with more after it: the handle of what was opened.
  host::UniqueFd fd;
  bool has_info = false;
  host::FileInfo info;
};

class Walker {
 public:
  Walker(WalkedName* walked, CurrentDirectoryListing* listing)
      : walked_(walked), listing_(listing) {
    todo_.reserve(8);  // A name's components, in one allocation as a rule.
  }

  // Walks `name` from where the walk begins.
  Failure WalkName(std::string_view name);
  // Walks `name`, the final component of an earlier walk (taken as spelt
  // where `literal`), once more in the directory that walk holds.
  Failure RewalkLast(std::string_view name, bool literal);

  // Where a directory on the way does not exist, `missing` is told.
  void TellMissing(MissingOnTheWay* missing) { missing_ = missing; }

 private:
  // Every failure behind another user's link is the same refusal, so that
  // the link's owner learns nothing of what lies behind it.
  Failure Fail(Failure failure) const {
    if (!walked_->link_owner) return failure;
    return Failure::Of(Refusal::kOthersLink);
  }
  Failure FailWithErrno(int err) const {
    return Fail(Failure::OfErrno(err, Call::kLookup));
  }
  Failure Refuse(Refusal refusal, Blame blame = {}) const {
    return Fail(Failure::Of(refusal, blame));
  }

  // The facts for judging `entry` in `directory` on this walk.
  const trust::HostFacts& FactsForEntryIn(
      const host::FileInfo& entry, const host::FileInfo& directory) const {
    return HostFactsFor(entry.uid, directory.uid,
                        walked_->link_owner.value_or(0));
  }
  bool MayList(const host::FileInfo& directory) const {
    return trust::MayList(directory, walked_->link_owner,
                          FactsForEntryIn(directory, directory));
  }

  Failure WalkPending();
  Failure FailAsMissing(std::string_view component) const;
  void Push(std::string_view text, bool literal);
  int Probe(std::string_view spelling, bool last, LookedUpEntry* found) const;
  int EnsureInfo(LookedUpEntry* found) const;
  Failure Match(std::string_view component, bool last, LookedUpEntry* found);
  Failure WeighExact(std::string_view component, bool last,
                     LookedUpEntry* found);
  int TakeKeptMatch(std::string_view component, bool last,
                    LookedUpEntry* found);
  bool SearchUnlisted(std::string_view component, bool last,
                      LookedUpEntry* found) const;
  Failure TakeAsNew(std::string_view spelling, int err,
                    LookedUpEntry* found) const;
  bool TakeTrusted(const std::vector<std::string>& matches, bool last,
                   const host::FileInfo& parent, LookedUpEntry* found) const;
  int List(std::string_view component, std::vector<std::string>* matches);
  int TakeMatch(const std::vector<std::string>& matches, bool last,
                LookedUpEntry* found);
  Failure FollowLink(LookedUpEntry* found, bool last);
  Failure Enter(host::UniqueFd fd, const LookedUpEntry* found);
  void AddStep(const host::FileInfo& info, trust::Reached reached,
               const host::AccessAcl* acl);
  int PutDirectoryOnPath(bool* on_path);
  Failure EnterRoot();
  void AppendPath(std::string_view piece);
  Failure EndAtDirectory();
  void NoteLinkDirectory();

  // Which matches of the current directory are kept for a later walk.
  Matches* KeptMatches(std::string_view name) const {
    if (listing_ == nullptr || !listing_->kept ||
        !EqualsIgnoringAsciiCase(listing_->matches.wanted, name)) {
      return nullptr;
    }
    return &listing_->matches;
  }

  WalkedName* walked_;
  CurrentDirectoryListing* listing_;
  // The components still to walk, the next one last; `literal` for those
  // from a link's target, which are spelt as they are.
  struct Pending {
    std::string_view text;  // In the name walked or in `link_texts_`.
    bool literal;
  };
  std::vector<Pending> todo_;
  // The targets of the links followed, which `todo_` points into (a list:
  // its elements stay where they are).
  std::forward_list<std::string> link_texts_;
  int hops_ = 0;
  // What a telling walk tells; none for the walk every run makes.
  MissingOnTheWay* missing_ = nullptr;
};

// A directory on the way does not exist: ENOENT, with what a message
// needs to name it.
Failure Walker::FailAsMissing(std::string_view component) const {
  if (!walked_->link_owner) {
    missing_->component.assign(component);
    auto holds = [&](std::string_view text) {
      return component.data() >= text.data() &&
             component.data() < text.data() + text.size();
    };
    if (holds(missing_->name)) {
      missing_->at = component.data() - missing_->name.data();
    }
    for (const std::string& target : link_texts_) {
      if (holds(target)) {
        missing_->link_target = target;
        missing_->at = component.data() - target.data();
      }
    }
  }
  return FailWithErrno(ENOENT);
}

// Puts the components of `text` on the stack, the first one on top. A
// link's target is separated by "/" only.
void Walker::Push(std::string_view text, bool literal) {
  std::size_t end = text.size();
  for (;;) {
    std::string_view component = TakeLastComponent(text, &end, literal);
    if (component.empty()) return;
    todo_.push_back({component, literal});
  }
}

// Looks `spelling` up in the held directory, as the spelling `found` has:
// the status of a final entry, or a handle of a component that has more
// after it (a directory, or else what it is, with its status). Returns 0
// or the errno.
int Walker::Probe(std::string_view spelling, bool last,
                  LookedUpEntry* found) const {
  found->spelling.assign(spelling);
  const std::string& name = found->spelling;  // As the calls take it.
  if (last) {
    int err = walked_->for_writing
                  ? host::EntryStatusWithAttributes(walked_->dirfd(), name,
                                                    &found->info)
                  : host::EntryStatus(walked_->dirfd(), name, &found->info);
    found->exists = err == 0;
    found->has_info = err == 0;
    return err;
  }
  int fd = -1;
  int err = host::OpenEntry(walked_->dirfd(), name, true, &fd);
  if (err == ENOTDIR) {
    // A link or no directory: opened again as what it is (without
    // O_DIRECTORY only now, so that an automount point is still entered).
    err = host::OpenEntry(walked_->dirfd(), name, false, &fd);
    if (err == 0) {
      found->fd = host::UniqueFd(fd);
      err = host::FileStatus(fd, &found->info);
      found->has_info = err == 0;
    }
  } else if (err == 0) {
    found->fd = host::UniqueFd(fd);
  }
  found->exists = err == 0;
  return err;
}

int Walker::EnsureInfo(LookedUpEntry* found) const {
  if (found->has_info) return 0;
  // With the attributes: a directory entered keeps this status as its own,
  // and whether it keeps its entries decides how the batch is written.
  int err = host::StatusWithAttributes(found->fd.get(), &found->info);
  found->has_info = err == 0;
  return err;
}

// Looks up the match that the trust rule takes from `matches` in `parent`
// (trust::ChooseSpelling), looking them up in order and no further.
// Returns false where it takes none.
bool Walker::TakeTrusted(const std::vector<std::string>& matches, bool last,
                         const host::FileInfo& parent,
                         LookedUpEntry* found) const {
  LookedUpEntry candidate;
  const std::size_t taken = trust::ChooseSpelling(
      matches.size(), parent, [&](std::size_t i) -> trust::SpellingLookedUp {
        candidate = LookedUpEntry{};
        if (Probe(matches[i], last, &candidate) != 0 ||
            EnsureInfo(&candidate) != 0) {
          return {};
        }
        return {&candidate.info, &FactsForEntryIn(candidate.info, parent)};
      });
  if (taken == matches.size()) return false;
  *found = std::move(candidate);
  return true;
}

// Lists the held directory for the case-blind matches of `component`, in
// byte order. A listing of the current directory keeps the matches of the
// names that later walks will look up there too. Returns 0 or the errno.
int Walker::List(std::string_view component,
                 std::vector<std::string>* matches) {
  const bool current = walked_->directory.get() < 0;
  const bool expecting = current && listing_ != nullptr && listing_->expecting;
  Search search;
  search.names[0].wanted = component;
  if (expecting) {
    search.names[1].wanted = listing_->expected;
    search.count = 2;
  }
  int err = host::ListDirectory(walked_->dirfd(), ConsiderEntry, &search);
  if (err != 0) return err;
  for (int i = 0; i < search.count; ++i) {
    std::sort(search.names[i].spellings.begin(),
              search.names[i].spellings.end());
  }
  *matches = std::move(search.names[0].spellings);
  if (expecting) {
    listing_->matches = std::move(search.names[1]);
    listing_->kept = true;
    listing_->expecting = false;
  }
  return 0;
}

// Finds the spelling of `component` in the held directory and looks it up:
// the exact one (WeighExact), else a match from what the listing of the
// current directory kept (TakeKeptMatch) or from a listing, and where the
// directory may be searched but not listed, the DOS-minded spellings
// (SearchUnlisted). With no match `found` says it does not exist, spelt as
// it is.
Failure Walker::Match(std::string_view component, bool last,
                      LookedUpEntry* found) {
  int err = Probe(component, last, found);
  if (err == 0) return WeighExact(component, last, found);
  if (err != ENOENT) return FailWithErrno(err);
  // Behind another user's link nothing is listed in a directory that is not
  // that user's: the name is taken as missing there.
  if (walked_->link_owner) {
    const host::FileInfo* parent = nullptr;
    if (int status = DirectoryStatus(*walked_, &parent); status != 0) {
      return FailWithErrno(status);
    }
    if (!MayList(*parent)) return TakeAsNew(component, ENOENT, found);
  }
  err = TakeKeptMatch(component, last, found);
  if (err == 0) return {};
  if (err != ENOENT) return FailWithErrno(err);
  std::vector<std::string> matches;
  int listed = List(component, &matches);
  if (listed == ENOENT || listed == ENOTDIR) return FailWithErrno(listed);
  if (listed == EACCES && SearchUnlisted(component, last, found)) return {};
  if (listed != 0) return FailWithErrno(listed);
  err = TakeMatch(matches, last, found);
  if (err == 0) return {};
  // No match, or gone since the listing: a new entry, spelt as asked.
  return TakeAsNew(component, err, found);
}

// The exact spelling of a component is there: our own entry is never a
// planted one; another user's is kept unless the directory is shared and
// holds a spelling that the trust rule takes instead.
Failure Walker::WeighExact(std::string_view component, bool last,
                           LookedUpEntry* found) {
  if (int status = EnsureInfo(found); status != 0) {
    return FailWithErrno(status);
  }
  const host::FileInfo* parent = nullptr;
  std::vector<std::string> matches;
  if (trust::IsForeign(
          found->info.uid,
          HostFactsFor(found->info.uid, 0, walked_->link_owner.value_or(0))) &&
      DirectoryStatus(*walked_, &parent) == 0 &&
      !trust::TrustsSpelling(found->info, *parent,
                             FactsForEntryIn(found->info, *parent)) &&
      MayList(*parent) && List(component, &matches) == 0) {
    TakeTrusted(matches, last, *parent, found);
  }
  return {};
}

// Takes a match of `component` from what an earlier listing of the current
// directory kept, used once. Returns 0, ENOENT where nothing was kept or
// what was is no longer there (never taken as missing: it is listed
// again), or the errno.
int Walker::TakeKeptMatch(std::string_view component, bool last,
                          LookedUpEntry* found) {
  Matches* kept =
      walked_->directory.get() < 0 ? KeptMatches(component) : nullptr;
  if (kept == nullptr || kept->spellings.empty()) return ENOENT;
  const std::vector<std::string> matches = std::move(kept->spellings);
  listing_->kept = false;
  return TakeMatch(matches, last, found);
}

// In a directory that may be searched but not listed, looks up the two
// spellings of `component` a DOS-minded writer uses, upper- and then
// lower-cased. Returns whether one is there.
bool Walker::SearchUnlisted(std::string_view component, bool last,
                            LookedUpEntry* found) const {
  for (bool upper : {true, false}) {
    std::string candidate = InCase(component, upper);
    if (candidate != component && Probe(candidate, last, found) == 0) {
      return true;
    }
  }
  return false;
}

// Takes `spelling` as a new entry, none being there: fails with `err`
// unless it is ENOENT.
Failure Walker::TakeAsNew(std::string_view spelling, int err,
                          LookedUpEntry* found) const {
  *found = LookedUpEntry{};
  found->spelling.assign(spelling);
  if (err != ENOENT) return FailWithErrno(err);
  return {};
}

// Looks up the match to take from `matches` (in byte order): the one the
// trust rule takes where there are several, else the first. Returns
// 0, ENOENT when there is none (any more), or the errno.
int Walker::TakeMatch(const std::vector<std::string>& matches, bool last,
                      LookedUpEntry* found) {
  const host::FileInfo* parent = nullptr;
  if (matches.size() > 1 && DirectoryStatus(*walked_, &parent) == 0 &&
      TakeTrusted(matches, last, *parent, found)) {
    return 0;
  }
  if (matches.empty()) return ENOENT;
  return Probe(matches.front(), last, found);
}

// Judges the link `found` by the trust rule and walks on into its target;
// another user's link binds what it leads to to its owner.
Failure Walker::FollowLink(LookedUpEntry* found, bool last) {
  if (last) {
    // The status came from the name; the link read must be the one judged.
    int fd = -1;
    if (int err =
            host::OpenEntry(walked_->dirfd(), found->spelling, false, &fd);
        err != 0) {
      return FailWithErrno(err);
    }
    found->fd = host::UniqueFd(fd);
    if (int err = host::FileStatus(fd, &found->info); err != 0) {
      return FailWithErrno(err);
    }
    if (!found->info.is_symlink) return Refuse(Refusal::kChanged);
  }
  const host::FileInfo& link = found->info;
  const host::FileInfo* parent = nullptr;
  if (int err = DirectoryStatus(*walked_, &parent); err != 0) {
    return FailWithErrno(err);
  }
  HandedPath handed;
  const trust::LinkVerdict verdict =
      trust::JudgeLink({.entry = &link,
                        .directory = parent,
                        .link_owner = walked_->link_owner,
                        .directory_acl = DirectoryAclToJudge(*walked_),
                        .path = PathOf(*walked_, *parent, &handed)},
                       FactsForEntryIn(link, *parent));
  if (verdict.refusal != Refusal::kNone) {
    return Refuse(verdict.refusal, verdict.blame);
  }
  // A link followed is one no one else could have put there, or the walk
  // is bound to its owner from here: what it leads to is judged by that.
  if (verdict.link_owner && !walked_->link_owner) NoteLinkDirectory();
  walked_->link_owner = verdict.link_owner;
  if (++hops_ > kMaxLinkHops) return FailWithErrno(ELOOP);
  std::string& target = link_texts_.emplace_front();
  if (int err = host::ReadLink(found->fd.get(), &target); err != 0) {
    return FailWithErrno(err);
  }
  if (target.empty()) return FailWithErrno(ENOENT);
  if (target.front() == '/') {
    if (Failure failure = EnterRoot()) return failure;
  }
  Push(target, true);
  return {};
}

// Holds the root directory: a name or a link's target begins there.
Failure Walker::EnterRoot() {
  int fd = -1;
  if (int err = host::OpenEntry(host::kCurrentDirectory, "/", true, &fd);
      err != 0) {
    return FailWithErrno(err);
  }
  if (Failure failure = Enter(host::UniqueFd(fd), nullptr)) return failure;
  walked_->reached = trust::Reached::kRoot;
  walked_->path.assign(1, '/');
  walked_->path_to_directory = 1;
  walked_->first_step_shown = walked_->step_count;
  return {};
}

// Keeps the path of the held directory, which holds the other user's link
// the walk is bound to from here.
void Walker::NoteLinkDirectory() {
  WalkedName& walked = *walked_;
  const std::size_t length = walked.path_to_directory;
  std::copy_n(walked.path.data(), length, walked.link_directory);
  walked.link_directory_length = static_cast<std::uint8_t>(length);
}

void Walker::AddStep(const host::FileInfo& info, trust::Reached reached,
                     const host::AccessAcl* acl) {
  WalkedName& walked = *walked_;
  if (walked.step_count == kMaxWalkedSteps) {
    walked.steps_overflowed = true;
    return;
  }
  walked.steps[walked.step_count++] = {
      info.mode, info.uid, info.gid,
      reached,   acl,      static_cast<std::uint8_t>(walked.path_to_directory)};
}

// Puts the held directory on the path where who may add entries to it, or
// who could have put it there, counts: what is entered from it is judged by
// that. Returns 0 or the errno.
int Walker::PutDirectoryOnPath(bool* on_path) {
  WalkedName& walked = *walked_;
  *on_path = false;
  if (walked.directory.get() < 0) return 0;  // Where the walk began.
  const host::FileInfo* info = nullptr;
  if (int err = DirectoryStatus(walked, &info); err != 0) return err;
  if (walked.reached != trust::Reached::kEntry &&
      !trust::IsOpenToOthers(*info, HostFactsFor(info->uid, 0, 0))) {
    return 0;  // No one else could have put anything below it.
  }
  AddStep(*info, walked.reached, DirectoryAclToJudge(walked));
  *on_path = true;
  return 0;
}

// Holds `fd`: an entry `found` of the held directory, or (none) its ".."
// or "/", whose status is not taken.
Failure Walker::Enter(host::UniqueFd fd, const LookedUpEntry* found) {
  WalkedName& walked = *walked_;
  // Leaving a directory for one below it, or above it.
  bool on_path = false;
  if (int err = PutDirectoryOnPath(&on_path); err != 0) {
    return FailWithErrno(err);
  }
  walked.reached = !on_path           ? trust::Reached::kStart
                   : found != nullptr ? trust::Reached::kEntry
                                      : trust::Reached::kParent;
  walked.directory = std::move(fd);
  walked.path_to_directory = walked.path.size();
  walked.directory_known = found != nullptr && found->has_info;
  walked.directory_acl_known = false;
  if (walked.directory_known) walked.directory_info = found->info;
  return {};
}

// Adds `piece` to the resolved path, which only messages show: it stops
// growing where they stop showing it. Every call works on held directories,
// so the path itself has no limit.
void Walker::AppendPath(std::string_view piece) {
  std::string& path = walked_->path;
  if (path.size() >= kMaxNameShown) return;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(piece.data(),
              std::min(piece.size(), kMaxNameShown - path.size()));
}

// The walk ended on a directory itself ("." or ".." last, a link to one).
Failure Walker::EndAtDirectory() {
  walked_->name.assign(1, '.');
  walked_->exists = true;
  if (int err = host::FileStatus(walked_->dirfd(), &walked_->entry); err != 0) {
    return FailWithErrno(err);
  }
  if (walked_->path.empty()) walked_->path.assign(1, '.');
  return {};
}

Failure Walker::WalkName(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' && UpperAscii(name[0]) >= 'A' &&
      UpperAscii(name[0]) <= 'Z') {
    return Failure::Of(Refusal::kDriveLetter);
  }
  if (!name.empty() && IsSeparator(name[0])) {
    if (Failure failure = EnterRoot()) return failure;
  }
  Push(name, false);
  return WalkPending();
}

Failure Walker::RewalkLast(std::string_view name, bool literal) {
  walked_->path.resize(walked_->path_to_directory);
  walked_->exists = false;
  walked_->entry_acl_known = false;
  todo_.push_back({name, literal});
  return WalkPending();
}

// Walks the components on the stack, from the held directory.
Failure Walker::WalkPending() {
  while (!todo_.empty()) {
    Pending next = std::move(todo_.back());
    todo_.pop_back();
    const bool last = todo_.empty();
    if (next.text == ".") {
      if (last) return EndAtDirectory();
      continue;
    }
    if (next.text == "..") {
      int fd = -1;
      if (int err = host::OpenEntry(walked_->dirfd(), "..", true, &fd);
          err != 0) {
        return FailWithErrno(err);
      }
      if (Failure failure = Enter(host::UniqueFd(fd), nullptr)) {
        return failure;
      }
      AppendPath("..");
      walked_->path_to_directory = walked_->path.size();
      if (last) return EndAtDirectory();
      continue;
    }
    LookedUpEntry found;
    if (next.literal) {
      int err = Probe(next.text, last, &found);
      if (err != 0 && err != ENOENT) return FailWithErrno(err);
    } else if (Failure failure = Match(next.text, last, &found)) {
      return failure;
    }
    if (last) walked_->last_literal = next.literal;
    if (!found.exists) {
      if (!last) {
        if (missing_ != nullptr) return FailAsMissing(next.text);
        return FailWithErrno(ENOENT);
      }
      walked_->name = found.spelling;
      walked_->exists = false;
      AppendPath(found.spelling);
      return {};
    }
    if (found.has_info && found.info.is_symlink) {
      if (Failure failure = FollowLink(&found, last)) return failure;
      if (todo_.empty()) return EndAtDirectory();  // A link to "/".
      continue;
    }
    AppendPath(found.spelling);
    if (last) {
      walked_->name = std::move(found.spelling);
      walked_->exists = true;
      walked_->entry = found.info;
      return {};
    }
    if (found.has_info && !found.info.is_directory) {
      return FailWithErrno(ENOTDIR);
    }
    if (Failure failure = Enter(std::move(found.fd), &found)) return failure;
  }
  return EndAtDirectory();
}

// Makes `walked` as a walk begins it: as constructed, so that nothing of
// an earlier walk stays. Default-initialised in place rather than assigned
// a value-initialised one: the steps past `step_count`, which nothing
// reads, are left as they are, and nothing is zeroed, built and copied
// twice on every walk.
void StartAfresh(WalkedName* walked, bool for_writing) {
  std::destroy_at(walked);
  ::new (static_cast<void*>(walked)) WalkedName;
  walked->for_writing = for_writing;
}

// Walks `name` from where a walk begins, into `walked` made afresh,
// telling `missing` (none: nothing told).
Failure WalkAfresh(std::string_view name, WalkedName* walked, bool for_writing,
                   CurrentDirectoryListing* listing, MissingOnTheWay* missing) {
  StartAfresh(walked, for_writing);
  Walker walker(walked, listing);
  walker.TellMissing(missing);
  return walker.WalkName(name);
}

}  // namespace

void ExpectWalkOf(std::string_view name, CurrentDirectoryListing* listing) {
  CurrentDirectoryListing& current = *listing;
  current.expecting = current.kept = false;
  if (name.empty() || IsSeparator(name.front())) return;
  std::size_t at = 0;
  std::string_view component;
  do {
    component = TakeFirstComponent(name, &at);
  } while (component == ".");
  if (component.empty() || component == "..") return;
  current.expected.assign(component);
  current.expecting = true;
}

Failure WalkLastAgain(std::string_view name, WalkedName* walked,
                      CurrentDirectoryListing* listing) {
  if (walked->last_literal) {
    const std::string spelling = walked->name;
    return Walker(walked, listing).RewalkLast(spelling, true);
  }
  // The name's last component, as the walk asked for it.
  std::size_t end = name.size();
  return Walker(walked, listing)
      .RewalkLast(TakeLastComponent(name, &end), false);
}

int DirectoryStatus(WalkedName& walked, const host::FileInfo** info) {
  if (!walked.directory_known) {
    if (int err =
            host::StatusWithAttributes(walked.dirfd(), &walked.directory_info);
        err != 0) {
      return err;
    }
    walked.directory_known = true;
  }
  *info = &walked.directory_info;
  return 0;
}

const host::AccessAcl* EntryAcl(WalkedName& walked) {
  if (!walked.entry_acl_known) {
    walked.entry_acl =
        host::ReadAccessAcl(walked.dirfd(), walked.name, walked.entry);
    walked.entry_acl_known = true;
  }
  return walked.entry_acl;
}

const host::AccessAcl* DirectoryAcl(WalkedName& walked) {
  if (!walked.directory_acl_known) {
    walked.directory_acl = host::ReadAccessAcl(
        walked.dirfd(), std::string(1, '.'), walked.directory_info);
    walked.directory_acl_known = true;
  }
  return walked.directory_acl;
}

std::span<const trust::PathStep> PathOf(const WalkedName& walked,
                                        const host::FileInfo& directory,
                                        HandedPath* handed) {
  if (walked.step_count == 0 && !walked.steps_overflowed) return {};
  std::size_t count = 0;
  auto add = [handed, &count](const host::FileInfo& info, trust::Reached how,
                              const host::AccessAcl* acl) {
    host::FileInfo* made = std::construct_at(&handed->infos[count], info);
    std::construct_at(&handed->steps[count], trust::PathStep{made, acl, how});
    ++count;
  };
  // The directory's own ACL as far as it was read (where its group bits let
  // someone write it).
  const host::AccessAcl* directory_acl = KnownDirectoryAcl(walked);
  if (walked.steps_overflowed) {
    // Too deep to tell who steered it: anyone may have.
    add({.is_directory = true, .mode = 0777}, trust::Reached::kStart, nullptr);
    add(directory, trust::Reached::kEntry, directory_acl);
    return {handed->steps, count};
  }
  for (int i = 0; i < walked.step_count; ++i) {
    const WalkedStep& step = walked.steps[i];
    add({.is_directory = true,
         .mode = step.mode,
         .uid = step.uid,
         .gid = step.gid,
         .links = 2},
        step.reached, step.acl);
  }
  add(directory, walked.reached, directory_acl);
  return {handed->steps, count};
}

Blame BlameOf(Failure failure, const WalkedName& walked) {
  if (walked.link_owner && failure.refusal() == Refusal::kOthersLink) {
    return Blame(Blamed::kLinkOwner);
  }
  return failure.blame();
}

std::optional<std::string_view> BlamedDirectory(const WalkedName& walked,
                                                Blame blame) {
  std::string_view path = walked.path;
  std::size_t end = walked.path_to_directory;
  if (walked.link_owner) {
    if (blame.who() != Blamed::kLinkOwner) return std::nullopt;
    path = {walked.link_directory, walked.link_directory_length};
    end = path.size();
  } else if (blame.above() > 0) {
    // As PathOf hands the steps: the held directory last, and where there
    // were too many one that stands for all of them, the first that the
    // path shows. A step before the path began afresh is not named.
    std::size_t step = walked.first_step_shown;
    if (!walked.steps_overflowed) {
      if (blame.above() > walked.step_count) return std::nullopt;
      step = walked.step_count - blame.above();
    }
    if (step < walked.first_step_shown || step >= walked.step_count) {
      return std::nullopt;
    }
    end = walked.steps[step].path_end;
  }
  if (end == 0) return ".";
  return path.substr(0, end);
}

Failure WalkDosName(std::string_view name, WalkedName* walked, bool for_writing,
                    CurrentDirectoryListing* listing) {
  return WalkAfresh(name, walked, for_writing, listing, nullptr);
}

Failure WalkTellingMissing(std::string_view name, WalkedName* walked,
                           bool for_writing, MissingOnTheWay* missing) {
  *missing = MissingOnTheWay{};
  missing->name = name;
  return WalkAfresh(name, walked, for_writing, nullptr, missing);
}

}  // namespace ziri
