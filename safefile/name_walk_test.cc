// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/name_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "frame/failure_detail.h"
#include "frame/system_errors.h"
#include "host/fs.h"
#include "safefile/name_grammar.h"
#include "safefile/write_plan.h"
#include "tests/support/call_log.h"
#include "tests/support/in_process.h"

namespace ziri {
namespace {

// The cause line of a stop for `failure` while the batch is opened.
std::string CauseLine(Failure failure) {
  char line[kMaxCauseLine];
  return std::string(
      line, FormatCauseLine(ErrorNumberFor(failure), Location::kBatchOpen, "",
                            failure.Cause(), line));
}

// The walk's outcome as the error number it stops the run with.
std::optional<ErrorNumber> Walk(std::string_view name, WalkedName* walked) {
  const Failure failure = WalkDosName(name, walked);
  if (!failure) return std::nullopt;
  return ErrorNumberFor(failure);
}

class WalkDosNameTest : public ::testing::Test {
 protected:
  std::string Resolve(const std::string& name,
                      std::optional<ErrorNumber> expected = std::nullopt) {
    WalkedName walked;
    EXPECT_EQ(Walk(name, &walked), expected) << name;
    return walked.path;
  }
  TempDir dir_;
};

TEST_F(WalkDosNameTest, FindsEntriesWhateverTheirCase) {
  mkdir((dir_ / "Bbs").c_str(), 0755);
  WriteFile(dir_ / "Bbs/dobbs.bat", "x");
  WriteFile(dir_ / "MIXED.bat", "x");
  ScopedWorkingDirectory cwd(dir_.path());
  EXPECT_EQ(Resolve("BBS\\DOBBS.BAT"), "Bbs/dobbs.bat");
  EXPECT_EQ(Resolve("MIXED.BAT"), "MIXED.bat");
  EXPECT_EQ(Resolve("NEW.BAT"), "NEW.BAT");
  EXPECT_EQ(Resolve(dir_.path() + "/BBS/DOBBS.BAT"),
            dir_.path() + "/Bbs/dobbs.bat");
}

TEST_F(WalkDosNameTest, ExactSpellingWinsThenByteOrder) {
  WriteFile(dir_ / "ziri.bat", "x");
  WriteFile(dir_ / "Ziri.bat", "x");
  WriteFile(dir_ / "ziri.BAT", "x");
  ScopedWorkingDirectory cwd(dir_.path());
  EXPECT_EQ(Resolve("ZIRI.BAT"), "Ziri.bat");
  WriteFile(dir_ / "ZIRI.BAT", "x");
  EXPECT_EQ(Resolve("ZIRI.BAT"), "ZIRI.BAT");
}

TEST_F(WalkDosNameTest, InASharedDirectoryOursWinsOverAPlantedSpelling) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another";
  struct {
    mode_t directory_mode;
    std::string planted;  // Owned by another user; "ours" is owned by us.
    std::string ours;
    std::string found;
  } cases[] = {
      // Shared: ours wins, whether the planted one is the exact spelling or
      // first in byte order.
      {01777, "BBS", "bbs", "bbs"},
      {01777, "Bbs", "bbs", "bbs"},
      // Anywhere else the usual order holds.
      {0777, "BBS", "bbs", "BBS"},
      {0777, "Bbs", "bbs", "Bbs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.planted + " planted, mode " +
                 std::to_string(c.directory_mode));
    TempDir top;
    mkdir((top / "d").c_str(), 0755);
    chmod((top / "d").c_str(), c.directory_mode);
    mkdir((top / "d" + "/" + c.ours).c_str(), 0755);
    mkdir((top / "d" + "/" + c.planted).c_str(), 0755);
    chown((top / "d" + "/" + c.planted).c_str(), 60001, 60001);
    EXPECT_EQ(Resolve(top.path() + "/d/BBS"), top.path() + "/d/" + c.found);
    // As a directory on the way too, whose status the walk asks for.
    EXPECT_EQ(Resolve(top.path() + "/d/BBS\\ZIRI.BAT"),
              top.path() + "/d/" + c.found + "/ZIRI.BAT");
  }
}

TEST_F(WalkDosNameTest, AnEntryLongerThanTheComponentIsNoMatch) {
  // "OUT\ZIRI.BAT" is one entry's name here: its first bytes spell the
  // component, and the rest of the name walked spells the rest of it.
  mkdir((dir_ / "Out").c_str(), 0755);
  mkdir((dir_ / "OUT\\ZIRI.BAT").c_str(), 0755);
  mkdir((dir_ / "dobbs.bat.old").c_str(), 0755);
  WriteFile(dir_ / "DOBBS.BA", "x");
  ScopedWorkingDirectory cwd(dir_.path());
  EXPECT_EQ(Resolve("OUT\\ZIRI.BAT"), "Out/ZIRI.BAT");
  EXPECT_EQ(Resolve("dobbs.ba"), "DOBBS.BA");
  EXPECT_EQ(Resolve("DOBBS.BAT"), "DOBBS.BAT");
}

TEST_F(WalkDosNameTest, SeparatorsDotsAndRoot) {
  mkdir((dir_ / "a").c_str(), 0755);
  ScopedWorkingDirectory cwd(dir_.path());
  EXPECT_EQ(Resolve("A\\\\.\\X"), "a/X");
  EXPECT_EQ(Resolve("A/../A//X"), "a/../a/X");
  EXPECT_EQ(Resolve("\\"), "/");
  EXPECT_EQ(Resolve("."), ".");
  EXPECT_EQ(Resolve("\\TMP\\..\\"), "/tmp/..");
}

TEST_F(WalkDosNameTest, MissingDirectoryIsPathNotFound) {
  WriteFile(dir_ / "file", "x");
  ScopedWorkingDirectory cwd(dir_.path());
  Resolve("NODIR\\ZIRI.BAT", ErrorNumber::kPathNotFound);
  Resolve("NODIR\\DEEPER\\ZIRI.BAT", ErrorNumber::kPathNotFound);
  Resolve("FILE\\ZIRI.BAT", ErrorNumber::kPathNotFound);
}

TEST_F(WalkDosNameTest, DriveLetterNamesNoDrive) {
  // Each name here is a directory on disk too: a drive letter is refused
  // before anything is looked up, and anything else is walked.
  for (const char* name :
       {"A:", "a:", "C:", "Z:", "z:", "1:", "@:", "[:", "`:", "{:"}) {
    mkdir((dir_ / name).c_str(), 0755);
  }
  ScopedWorkingDirectory cwd(dir_.path());
  for (const char* name : {"A:", "a:\\X", "C:\\BBS\\ZIRI.BAT", "Z:", "z:"}) {
    Resolve(name, ErrorNumber::kDeviceUnavailable);
  }
  // Not drives: directories named so.
  for (const char* name : {"1:", "@:", "[:", "`:", "{:"}) {
    EXPECT_EQ(Resolve(name + std::string("\\X")), name + std::string("/X"));
  }
  Resolve("1:\\NODIR\\X", ErrorNumber::kPathNotFound);
}

TEST_F(WalkDosNameTest, TheCurrentDirectoryIsListedOnceForBothWalks) {
  // The hand-off file and OUTDIR are spelt lower-case on disk, and the
  // names walked upper-case, as the name rules make them: the listing that
  // the hand-off file's walk makes keeps OUTDIR's spellings too, however
  // many "." come before it.
  mkdir((dir_ / "out").c_str(), 0755);
  WriteFile(dir_ / "out/ZIRI.BAT", "old");
  WriteFile(dir_ / "dobbs.bat", "x");
  ScopedWorkingDirectory cwd(dir_.path());
  for (std::string outdir : {"out", "./out", ".\\out", "././out", "out/."}) {
    SCOPED_TRACE(outdir);
    CurrentDirectoryListing listing;
    ExpectWalkOf(outdir, &listing);
    for (char& c : outdir) c = UpperAscii(c);
    testing::CallLog log;
    WalkedName handoff;
    ASSERT_FALSE(WalkDosName("DOBBS.BAT", &handoff, false, &listing));
    EXPECT_EQ(handoff.path, "dobbs.bat");
    WalkedName batch;
    ASSERT_FALSE(WalkDosName(outdir + "\\ZIRI.BAT", &batch, true, &listing));
    EXPECT_EQ(batch.path, "out/ZIRI.BAT");
    EXPECT_EQ(log.Listings(), 1);
  }
}

TEST_F(WalkDosNameTest, FollowsFortyLinksInAWalkAndNoMore) {
  ScopedWorkingDirectory cwd(dir_.path());
  WriteFile(dir_ / "target", "x");
  // L0 -> L1 -> ... -> L(n-1) -> target: n links in one walk.
  auto chain = [&](int n) {
    for (int i = 0; i < n; ++i) {
      std::string next = i + 1 < n ? std::to_string(i + 1) : "target";
      if (i + 1 < n) next.insert(0, 1, 'L');
      std::string name = std::to_string(i);
      name.insert(0, 1, 'L');
      unlink((dir_ / name).c_str());
      ASSERT_EQ(symlink(next.c_str(), (dir_ / name).c_str()), 0);
    }
  };
  chain(40);
  EXPECT_EQ(Resolve("L0"), "target");
  chain(41);
  Resolve("L0", ErrorNumber::kPathNotFound);
  // Links on the way count too: a directory link makes the 41st.
  mkdir((dir_ / "d").c_str(), 0755);
  chain(40);
  symlink("d", (dir_ / "DL").c_str());
  symlink("../L0", (dir_ / "d/IN").c_str());
  Resolve("DL\\IN", ErrorNumber::kPathNotFound);
}

TEST_F(WalkDosNameTest, AWalkEndsWhereItsLinksLead) {
  ScopedWorkingDirectory cwd(dir_.path());
  mkdir((dir_ / "d").c_str(), 0755);
  symlink("d/nodir/ZIRI.BAT", (dir_ / "MISSING").c_str());
  symlink("d", (dir_ / "TODIR").c_str());
  symlink("/", (dir_ / "TOROOT").c_str());
  symlink("d/NEW.BAT", (dir_ / "DANGLING").c_str());
  Resolve("MISSING", ErrorNumber::kPathNotFound);
  WalkedName walked;
  ASSERT_EQ(Walk("DANGLING", &walked), std::nullopt);
  EXPECT_FALSE(walked.exists);
  EXPECT_EQ(walked.name, "NEW.BAT");
  EXPECT_EQ(walked.path, "d/NEW.BAT");
  for (const char* name : {"TODIR", "TOROOT", "D\\."}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Walk(name, &walked), std::nullopt);
    EXPECT_TRUE(walked.exists);
    EXPECT_TRUE(walked.entry.is_directory);
  }
}

TEST_F(WalkDosNameTest, APathOfAnyLengthIsWalkedAndShownUpTo200Bytes) {
  ScopedWorkingDirectory cwd(dir_.path());
  mkdir((dir_ / "d").c_str(), 0755);
  // Each hop back into d adds "d/.." to the resolved path: 5 bytes.
  symlink(".", (dir_ / "d/S").c_str());
  std::string name = "D";
  for (int i = 0; i < 39; ++i) name += "\\S";
  EXPECT_EQ(Resolve(name), "d");
  std::string long_name = std::string(250, 'N');
  mkdir((dir_ / long_name).c_str(), 0755);
  std::string deep;
  // 17 * 254 bytes, more than the kernel takes in one path: every call
  // works on a held directory, and only the message path is cut.
  for (int i = 0; i < 17; ++i) deep += long_name + "\\..\\";
  EXPECT_EQ(Resolve(deep + "X"), std::string(kMaxNameShown, 'N'));
  EXPECT_EQ(Resolve("D\\S\\" + long_name.substr(0, 200)),
            ("d/" + long_name).substr(0, kMaxNameShown));
}

TEST_F(WalkDosNameTest, ALinksTargetIsSpeltAsItIs) {
  // Only "/" separates a link's target; an absolute one begins the
  // resolved path anew, wherever the link was.
  ScopedWorkingDirectory cwd(dir_.path());
  mkdir((dir_ / "a").c_str(), 0755);
  mkdir((dir_ / "a/b").c_str(), 0755);
  mkdir((dir_ / "sub").c_str(), 0755);
  mkdir((dir_ / "d").c_str(), 0755);
  symlink("a\\b", (dir_ / "OUT").c_str());
  symlink((dir_ / "d").c_str(), (dir_ / "sub/ABS").c_str());
  // No directory "a\b" here, though a/b is one.
  Resolve("OUT\\ZIRI.BAT", ErrorNumber::kPathNotFound);
  WalkedName walked;
  ASSERT_EQ(Walk("OUT", &walked), std::nullopt);
  EXPECT_EQ(walked.name, "a\\b");
  EXPECT_TRUE(walked.last_literal);
  EXPECT_EQ(Resolve("SUB\\ABS\\ZIRI.BAT"), dir_.path() + "/d/ZIRI.BAT");
}

// Renames `g_swap_to` over `g_swap_from` in `g_swap_directory` once, just
// before the first open of `g_swap_from` that does not follow a link: the
// link that was looked up is a plain file when it is opened again.
std::string g_swap_directory;
std::string g_swap_from;
std::string g_swap_to;
int OpenAfterSwap(int dirfd, const char* path, int flags, unsigned mode) {
  if (!g_swap_from.empty() && g_swap_from == path && (flags & O_NOFOLLOW)) {
    rename((g_swap_directory + "/" + g_swap_to).c_str(),
           (g_swap_directory + "/" + g_swap_from).c_str());
    g_swap_from.clear();
  }
  return openat(dirfd, path, flags, static_cast<mode_t>(mode));
}

TEST_F(WalkDosNameTest, ALinkSwappedForAFileBeforeItsReopenHasChanged) {
  ScopedWorkingDirectory cwd(dir_.path());
  symlink("target", (dir_ / "L").c_str());
  WriteFile(dir_ / "target", "x");
  WriteFile(dir_ / "plain", "planted");
  g_swap_directory = dir_.path();
  g_swap_from = "L";
  g_swap_to = "plain";
  host::SystemCalls saved = host::SystemCallsForTesting();
  host::SystemCallsForTesting().openat = OpenAfterSwap;
  WalkedName walked;
  const Failure failure = WalkDosName("L", &walked);
  host::SystemCallsForTesting() = saved;
  ASSERT_TRUE(g_swap_from.empty()) << "the link was never opened again";
  EXPECT_EQ(ErrorNumberFor(failure), ErrorNumber::kPathFileAccessError);
  EXPECT_EQ(CauseLine(failure),
            "ziri: opening the launch batch for writing: changed between the "
            "check and the open\n");
}

// The trust rule is handed the directories on the way where someone else
// could have put what is below them, and no others; a refusal that blames
// one of them names it as the path shows it.
TEST_F(WalkDosNameTest, HandsTheDirectoriesOthersCouldHaveSteered) {
  ScopedWorkingDirectory cwd(dir_.path());
  for (const char* made :
       {"board", "board/node", "board/node/sub", "root", "root/node"}) {
    mkdir((dir_ / made).c_str(), 0755);
  }
  chmod((dir_ / "board").c_str(), 0777);
  struct {
    std::string_view name;
    std::vector<trust::Reached> path;  // Empty: none handed.
    // Each handed directory as a refusal names it, the held one alone
    // where none is handed.
    std::vector<std::string_view> named;
  } const cases[] = {
      {"ROOT\\NODE\\ZIRI.BAT", {}, {"root/node"}},
      {"BOARD\\ZIRI.BAT", {}, {"board"}},
      {"ZIRI.BAT", {}, {"."}},
      {"BOARD\\NODE\\ZIRI.BAT",
       {trust::Reached::kStart, trust::Reached::kEntry},
       {"board", "board/node"}},
      {"BOARD\\NODE\\SUB\\ZIRI.BAT",
       {trust::Reached::kStart, trust::Reached::kEntry, trust::Reached::kEntry},
       {"board", "board/node", "board/node/sub"}},
      {"BOARD\\NODE\\..\\NODE\\ZIRI.BAT",
       {trust::Reached::kStart, trust::Reached::kEntry, trust::Reached::kParent,
        trust::Reached::kEntry},
       {"board", "board/node", "board/node/..", "board/node/../node"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalkedName walked;
    ASSERT_EQ(Walk(c.name, &walked), std::nullopt);
    const host::FileInfo* directory = nullptr;
    ASSERT_EQ(DirectoryStatus(walked, &directory), 0);
    HandedPath handed;
    const std::span<const trust::PathStep> path =
        PathOf(walked, *directory, &handed);
    std::vector<trust::Reached> reached;
    for (const trust::PathStep& step : path) reached.push_back(step.reached);
    EXPECT_EQ(reached, c.path);
    if (!path.empty()) {
      EXPECT_EQ(path.front().status->mode & 07777, 0777u);
    }
    std::vector<std::string_view> named;
    for (unsigned above = c.named.size(); above-- > 0;) {
      named.push_back(
          BlamedDirectory(walked, Blame(Blamed::kWriters, above)).value_or(""));
    }
    EXPECT_EQ(named, c.named);
    EXPECT_EQ(BlamedDirectory(walked, Blame(Blamed::kWriters, c.named.size())),
              std::nullopt);
  }
}

// A link to an absolute path starts the path shown afresh at "/": a
// directory handed to the trust rule before it is not named by where its
// name ended in the old path, and where there were too many to hand, the
// one named for all of them is on the path as shown.
TEST_F(WalkDosNameTest, ADirectoryBeforeALinkToAnAbsolutePathIsNotMisnamed) {
  ScopedWorkingDirectory cwd(dir_.path());
  mkdir((dir_ / "s").c_str(), 0755);
  chmod((dir_ / "s").c_str(), 01777);
  mkdir((dir_ / "s/n").c_str(), 0755);
  mkdir((dir_ / "x").c_str(), 0755);
  chmod((dir_ / "x").c_str(), 0777);
  std::string deep = "x";
  for (const char* below : {"a", "b", "c", "d", "e", "f"}) {
    deep += std::string("/") + below;
    mkdir((dir_ / deep).c_str(), 0755);
  }
  ASSERT_EQ(symlink((dir_ / "x").c_str(), (dir_ / "s/n/j").c_str()), 0);
  // Where a directory is named, it is the one handed (by its mode), a
  // directory of the path as shown.
  auto named_as_handed = [](const WalkedName& walked, unsigned above,
                            const trust::PathStep& step) {
    const std::optional<std::string_view> named =
        BlamedDirectory(walked, Blame(Blamed::kWriters, above));
    if (!named) return;
    SCOPED_TRACE(std::string(*named));
    ASSERT_EQ(walked.path.compare(0, named->size(), *named), 0);
    struct stat info;
    ASSERT_EQ(stat(std::string(*named).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, step.status->mode & 07777);
  };
  {
    WalkedName walked;
    ASSERT_EQ(Walk("S\\N\\J\\ZIRI.BAT", &walked), std::nullopt);
    const host::FileInfo* directory = nullptr;
    ASSERT_EQ(DirectoryStatus(walked, &directory), 0);
    HandedPath handed;
    const std::span<const trust::PathStep> path =
        PathOf(walked, *directory, &handed);
    ASSERT_GE(path.size(), 3u);  // s, n, and x's directory at least.
    for (std::size_t at = 0; at < path.size(); ++at) {
      named_as_handed(walked, path.size() - 1 - at, path[at]);
    }
  }
  WalkedName walked;
  ASSERT_EQ(Walk("S\\N\\J\\A\\B\\C\\D\\E\\F\\ZIRI.BAT", &walked), std::nullopt);
  ASSERT_TRUE(walked.steps_overflowed);
  const std::optional<std::string_view> named =
      BlamedDirectory(walked, Blame(Blamed::kWriters, 1));
  ASSERT_TRUE(named.has_value());
  ASSERT_EQ(walked.path.compare(0, named->size(), *named), 0);
  struct stat info;
  ASSERT_EQ(stat(std::string(*named).c_str(), &info), 0);
  // One that others may write, or another user's.
  EXPECT_TRUE((info.st_mode & 0022) != 0 ||
              (info.st_uid != 0 && info.st_uid != geteuid()))
      << *named;
}

TEST_F(WalkDosNameTest, AnotherUsersLinkBindsTheWalkToItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another";
  // Its owner may look names up where the link is.
  chmod(dir_.path().c_str(), 0755);
  ScopedWorkingDirectory cwd(dir_.path());
  mkdir((dir_ / "d").c_str(), 0755);
  symlink("d", (dir_ / "OTHERS").c_str());
  lchown((dir_ / "OTHERS").c_str(), 60001, 60001);
  symlink("d", (dir_ / "OURS").c_str());
  WalkedName walked;
  ASSERT_EQ(Walk("OTHERS\\ZIRI.BAT", &walked), std::nullopt);
  EXPECT_EQ(walked.link_owner, 60001u);
  ASSERT_EQ(Walk("OURS\\ZIRI.BAT", &walked), std::nullopt);
  EXPECT_EQ(walked.link_owner, std::nullopt);
  // Behind another user's link every failure is the same refusal.
  Resolve("OTHERS\\NODIR\\ZIRI.BAT", ErrorNumber::kPathFileAccessError);
  Resolve("OURS\\NODIR\\ZIRI.BAT", ErrorNumber::kPathNotFound);
  // No object belongs to two other users.
  symlink("OTHERS", (dir_ / "THIRD").c_str());
  lchown((dir_ / "THIRD").c_str(), 60002, 60002);
  Resolve("THIRD\\ZIRI.BAT", ErrorNumber::kPathFileAccessError);
}

TEST_F(WalkDosNameTest, BehindAnotherUsersLinkEveryFailureHasOneCause) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another";
  // zatk's directory, reached through zatk's link: whatever goes wrong on
  // the way is told as the link, never as what the walk met behind it.
  ScopedWorkingDirectory cwd(dir_.path());
  mkdir((dir_ / "z").c_str(), 0755);
  WriteFile(dir_ / "z/file", "x");
  symlink("loop", (dir_ / "z/loop").c_str());
  chown((dir_ / "z").c_str(), 60001, 60001);
  chown((dir_ / "z/file").c_str(), 60001, 60001);
  lchown((dir_ / "z/loop").c_str(), 60001, 60001);
  symlink("z", (dir_ / "OTHERS").c_str());
  lchown((dir_ / "OTHERS").c_str(), 60001, 60001);
  for (const char* name : {"OTHERS\\NODIR\\ZIRI.BAT", "OTHERS\\FILE\\ZIRI.BAT",
                           "OTHERS\\LOOP\\ZIRI.BAT"}) {
    SCOPED_TRACE(name);
    WalkedName walked;
    const Failure failure = WalkDosName(name, &walked);
    EXPECT_EQ(ErrorNumberFor(failure), ErrorNumber::kPathFileAccessError);
    EXPECT_EQ(CauseLine(failure),
              "ziri: opening the launch batch for writing: another user's "
              "link\n");
  }
}

TEST_F(WalkDosNameTest, BehindAnotherUsersLinkNoDirectoryButTheirsIsListed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another";
  // 60001's links lead into root's directories: a shared one holding
  // 60002's SUB and root's link sub on to a directory of 60001's, and one
  // holding 60001's sub only. A listing there would find root's or
  // 60001's spelling; without one, what the link leads to is 60002's
  // directory or a missing name, and refused. The links' directory is one
  // their owner may search: else each is refused as it stands.
  ScopedWorkingDirectory cwd(dir_.path());
  chmod(dir_.path().c_str(), 0755);
  mkdir((dir_ / "S").c_str(), 0755);
  chmod((dir_ / "S").c_str(), 01777);
  mkdir((dir_ / "S/SUB").c_str(), 0777);
  chown((dir_ / "S/SUB").c_str(), 60002, 60002);
  mkdir((dir_ / "theirs").c_str(), 0755);
  chown((dir_ / "theirs").c_str(), 60001, 60001);
  symlink((dir_ / "theirs").c_str(), (dir_ / "S/sub").c_str());
  mkdir((dir_ / "R").c_str(), 0755);
  mkdir((dir_ / "R/sub").c_str(), 0755);
  chown((dir_ / "R/sub").c_str(), 60001, 60001);
  for (const char* link : {"lnk", "lnk2", "mine"}) {
    symlink(link == std::string("lnk2") ? "R" : "S", (dir_ / link).c_str());
    if (link != std::string("mine"))
      lchown((dir_ / link).c_str(), 60001, 60001);
  }
  const std::string kOthersLink =
      "ziri: opening the launch batch for writing: another user's link\n";
  struct {
    std::string name;
    std::optional<ErrorNumber> error;  // None: planned.
    std::string path;                  // Or the cause line of the error.
  } cases[] = {
      {"LNK\\SUB\\ZIRI.BAT", ErrorNumber::kPathFileAccessError, kOthersLink},
      {"LNK2\\SUB\\ZIRI.BAT", ErrorNumber::kPathFileAccessError, kOthersLink},
      // Behind 60001's link, 60001's own directory named as spelt is used.
      {"LNK2\\sub\\ZIRI.BAT", std::nullopt, "R/sub/ZIRI.BAT"},
      // Root's own link: its directory is listed and ours wins; but that is
      // root's link sub in a directory anyone may add entries to, where
      // anyone could have moved a link in.
      {"MINE\\SUB\\ZIRI.BAT", ErrorNumber::kPathFileAccessError,
       "ziri: opening the launch batch for writing: a file others may have "
       "moved here\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalkedName walked;
    Failure failure = WalkDosName(c.name, &walked, true);
    WritePlan plan;
    if (!failure) failure = PlanWrite(walked, &plan);
    if (c.error) {
      EXPECT_EQ(ErrorNumberFor(failure), *c.error);
      EXPECT_EQ(CauseLine(failure), c.path);
    } else {
      EXPECT_FALSE(failure) << failure.Cause();
      EXPECT_EQ(walked.path, c.path);
    }
  }
}

}  // namespace
}  // namespace ziri
