// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "handoff/mailer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "frame/text_file.h"
#include "tests/support/in_process.h"
#include "tests/support/letter_case.h"

namespace ziri {
namespace {

// Checks the mailer profile table, the keyword lookup, the keyword list and the launch lines that
// the handlers return. The table tests loop over kMailerProfiles itself, so a new profile comes
// under them without an edit here. The HandleMailerTest cases instead run a handler inside
// CaptureRun, in a temporary directory, and compare the line it returned or the text it put on the
// console. Hand-off files have to be written before the handler runs, and open text files are
// closed before the directory objects are destroyed.
TEST(FindMailerProfileTest, MatchesTheKeywordsExactly) {
  for (const MailerProfile& profile : kMailerProfiles) {
    const std::string keyword(profile.keyword);
    const MailerProfile* found = FindMailerProfile(keyword);
    ASSERT_NE(found, nullptr) << keyword;
    EXPECT_EQ(found->keyword, keyword);
  }
  // A lookup that compared just a prefix would accept "IMX" or "FDM"; one that trimmed spaces or
  // ignored case would accept " IM" or "im".
  for (std::string keyword : {"", "im", "IMX", "I", "FDM", "FDML ", " IM"}) {
    EXPECT_EQ(FindMailerProfile(keyword), nullptr) << keyword;
  }
}

TEST(FindMailerProfileTest, EveryKeywordMatchesOnlyItself) {
  for (const MailerProfile& profile : kMailerProfiles) {
    const std::string keyword(profile.keyword);
    // Comparing addresses instead of keywords also catches a duplicate: two rows with one keyword
    // cannot both be what the lookup returns.
    EXPECT_EQ(FindMailerProfile(keyword), &profile) << keyword;
    // For "IM" the near misses are "im", "IMX", "IM ", " IM" and "M". A keyword must not be empty,
    // since substr(1) would then throw.
    for (const std::string& near :
         {testing::LowerCase(keyword), keyword + "X", keyword + " ",
          " " + keyword, keyword.substr(1)}) {
      // Unless the near miss is itself the keyword of a profile.
      const MailerProfile* found = FindMailerProfile(near);
      if (found != nullptr) {
        EXPECT_EQ(found->keyword, near) << keyword;
      }
    }
  }
}

TEST(MailerKeywordListTest, NamesTheKeywordsInTheOrderTheyAreTried) {
  // As a sentence lists them: commas between, "or" before the last.
  std::string list;
  const std::size_t count = std::size(kMailerProfiles);
  for (std::size_t i = 0; i < count; ++i) {
    // With three names A, B and C, i = 1 adds ", " and i = 2 adds " or ", which gives "A, B or C".
    if (i > 0) list += i + 1 < count ? ", " : " or ";
    list += kMailerProfiles[i].keyword;
  }
  EXPECT_EQ(MailerKeywordList(), list);
  // The list above is built from the same table and would follow a reordering; this literal start
  // does not.
  EXPECT_TRUE(MailerKeywordList().starts_with("IM, FDNC, ")) << list;
}

TEST(FindMailerProfileTest, EveryStepOfEveryHandlerHasItsOwnLocation) {
  std::set<Location> seen;
  std::set<int> hundreds;
  std::size_t steps = 0;
  for (const MailerProfile& profile : kMailerProfiles) {
    SCOPED_TRACE(profile.keyword);
    // insert() reports false for a hundred already taken, so two profiles sharing one fail here.
    EXPECT_TRUE(hundreds.insert(profile.location_hundred).second);
    const HandlerSteps& s = profile.steps;
    const auto members = StepLocations(s);
    std::vector<Location> taken(members.begin(), members.end());
    // The end of the hand-off name is a step only where it holds the suffix.
    if (!profile.suffix_in_handoff_name) {
      EXPECT_EQ(s.handoff_name_end, Location{0});
      // Takes out a single zero: another step left at 0 stays in the list and fails the check
      // below.
      taken.erase(std::find(taken.begin(), taken.end(), s.handoff_name_end));
    }
    for (Location l : taken) {
      const int number = static_cast<int>(l);
      EXPECT_NE(number, 0);
      // Integer division drops the last two digits: 501 and 508 both give 5.
      EXPECT_EQ(number / 100, profile.location_hundred) << number;
      seen.insert(l);
      ++steps;
    }
  }
  // The set drops repeats while the counter does not, so the two agree only if no location was
  // used twice, within a handler or across handlers.
  EXPECT_EQ(seen.size(), steps);
}

class HandleMailerTest : public ::testing::Test {
 protected:
  HandleMailerTest() : cwd_(dir_.path()) {}
  // The destructor's body runs before the members are destroyed, so the files are closed while
  // cwd_ and dir_ still exist.
  ~HandleMailerTest() override { CloseAllTextFiles(); }

  // Must stay declared before cwd_, which is constructed from its path and, in reverse order,
  // destroyed first.
  TempDir dir_;
  ScopedWorkingDirectory cwd_;
};

TEST_F(HandleMailerTest, ReturnsTheLaunchLineOfEachProfile) {
  // The two files differ in their numbers, so the launch line shows which was read: 7200 and 5
  // lead to 9600 and 5, 16800 and 6 to 19200 and 6. This name is in upper case, while FDML joins a
  // lower-case "dobbs", so the match has to ignore case.
  WriteFile(dir_ / "DOBBS.BAT", "x 7200 y 5 /None /NONE\r\n");
  WriteFile(dir_ / "dobbs7.bat", "x 16800 y 6 z /NONE\r\n");
  struct {
    std::string keyword;
    std::string suffix;
    std::string launch_line;
  } cases[] = {
      {"IM", "", "WILDCAT /B 9600 5"},
      {"FDNC", "", "WILDCAT /B 9600MNP 5"},
      {"FDSW", "", "WILDCAT /B 9600 5"},
      {"FDSW", "7", "WILDCAT /B 9600 5"},  // Only FDML reads the suffix.
      {"FDML", "", "WILDCAT /B 9600 5"},
      {"FDML", "7", "WILDCAT /B 19200 6"},
  };
  // A profile without cases of its own is not tested here.
  for (const MailerProfile& profile : kMailerProfiles) {
    EXPECT_TRUE(std::any_of(
        std::begin(cases), std::end(cases),
        [&](const auto& c) { return c.keyword == profile.keyword; }))
        << profile.keyword;
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword + " " + c.suffix);
    Text line;
    auto outcome = CaptureRun([&] {
      // The lookup's result is dereferenced unchecked, so a keyword in the cases must be one from
      // the table.
      line = HandleMailer(*FindMailerProfile(c.keyword), "3", c.suffix);
    });
    EXPECT_EQ(outcome.status, testing::kDidNotEnd) << outcome.console;
    EXPECT_EQ(line, c.launch_line);
  }
}

TEST_F(HandleMailerTest, EachJoinOfTheFdmlHandoffNameHasItsOwnLocation) {
  const MailerProfile& fdml = *FindMailerProfile("FDML");
  const std::string kTooLong = "longer than 32,750 bytes";
  struct {
    // The full name is 5 + suffix + 4 bytes. With the limit L, a suffix of L - 4 makes "dobbs" and
    // the suffix L + 1; L - 5 makes them exactly L, and ".bat" then overruns by four; L - 8
    // overruns by one; L - 9 gives exactly L.
    std::size_t suffix_length;
    std::string console;
  } cases[] = {
      // "dobbs" + suffix is past the limit.
      {kMaxTextLength - 4,
       Report(15, 501, "FDML: joining \"dobbs\" and the suffix: " + kTooLong)},
      // "dobbs" + suffix fits; ".bat" does not.
      {kMaxTextLength - 5,
       Report(15, 508,
              "FDML: appending \".bat\" to the hand-off name: " + kTooLong)},
      {kMaxTextLength - 8,
       Report(15, 508,
              "FDML: appending \".bat\" to the hand-off name: " + kTooLong)},
      // The whole name fits, but is too long for a file name; the report
      // shows its first 200 bytes.
      {kMaxTextLength - 9,
       Report(64, 502,
              "FDML: opening the hand-off file (dobbs" + std::string(195, 's') +
                  "): name longer than 255 bytes")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix_length);
    auto outcome = CaptureRun(
        [&] { HandleMailer(fdml, "3", Text(c.suffix_length, 's')); });
    EXPECT_EQ(outcome.console, c.console);
  }
}

}  // namespace
}  // namespace ziri
