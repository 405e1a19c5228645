// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The man page as installed against the tables of the code: its LOCATIONS
// section against the location table (every number of the table, in order,
// under the heading of its hundred and with the table's step description,
// and no number that the table does not have), and its lists of mailer
// keywords against the profile table; and its EXAMPLES against the shipped
// examples and what ziri does with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "frame/locations.h"
#include "handoff/mailer.h"
#include "safefile/failure.h"
#include "tests/support/end_to_end.h"

namespace ziri {
namespace {

// One entry as a line: the hundred of its heading, its number, its step.
std::string EntryLine(int hundred, int number, const std::string& step) {
  return std::to_string(hundred) + "xx " + std::to_string(number) + " " + step +
         "\n";
}

// What a roff text line shows: "\e" is a backslash, "\-" a minus sign and
// "\&" nothing; a step description needs no other escape.
std::string Rendered(const std::string& line) {
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      text += line[i];
      continue;
    }
    char escape = ++i < line.size() ? line[i] : '\0';
    if (escape == 'e') {
      text += '\\';
    } else if (escape == '-') {
      text += '-';
    } else if (escape != '&') {
      ADD_FAILURE() << "unexpected escape in: " << line;
    }
  }
  return text;
}

// The number that `text` holds between `prefix` and `suffix`; -1 when it
// holds anything else.
int NumberIn(std::string_view text, std::string_view prefix,
             std::string_view suffix) {
  if (text.size() <= prefix.size() + suffix.size() ||
      !text.starts_with(prefix) || !text.ends_with(suffix)) {
    return -1;
  }
  std::string_view digits =
      text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return -1;
  }
  return std::stoi(std::string(digits));
}

// The hundred N of a heading ".SS ... (Nxx)"; -1 for another heading.
int HundredOf(std::string_view heading) {
  std::size_t open = heading.rfind('(');
  if (open == std::string_view::npos) return -1;
  return NumberIn(heading.substr(open), "(", "xx)");
}

// The entries of the LOCATIONS section (".TP", ".B number", then the step),
// each under the heading before it.
std::string ManPageLocations(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.is_open()) << path;
  std::string entries;
  bool in_section = false;
  int hundred = -1;
  std::string previous;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(".SH")) {
      in_section = line == ".SH LOCATIONS";
    } else if (in_section && line.starts_with(".SS ")) {
      hundred = HundredOf(line);
    } else if (int number = NumberIn(line, ".B ", "");
               in_section && previous == ".TP" && number >= 0) {
      std::getline(in, line);
      entries += EntryLine(hundred, number, Rendered(line));
    }
    previous = line;
  }
  return entries;
}

TEST(ManPageTest, LocationsSectionListsTheLocationTable) {
  std::string table;
  for (const LocationEntry& entry : kLocationTable) {
    int number = static_cast<int>(entry.location);
    table += EntryLine(number / 100, number, std::string(entry.step));
  }
  EXPECT_EQ(ManPageLocations(ZIRI_MAN_PAGE), table);
}

// The lines of the section ".SH `name`", without that line.
std::vector<std::string> SectionLines(const std::string& path,
                                      const std::string& name) {
  std::ifstream in(path);
  EXPECT_TRUE(in.is_open()) << path;
  std::vector<std::string> lines;
  bool in_section = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(".SH")) {
      in_section = line == ".SH " + name;
    } else if (in_section) {
      lines.push_back(line);
    }
  }
  return lines;
}

TEST(ManPageTest, KeywordsAreThoseOfTheProfileTable) {
  // The KEYWORD entry lists them as roff alternates bold and roman:
  // .BR IM ", " FDNC " or " FDML .
  std::string list = ".BR";
  std::vector<std::string> keywords;
  const std::size_t count = std::size(kMailerProfiles);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) list += i + 1 < count ? " \", \"" : " \" or \"";
    list += ' ';
    list += kMailerProfiles[i].keyword;
    keywords.emplace_back(kMailerProfiles[i].keyword);
  }
  list += " .";
  std::vector<std::string> entry;  // From ".I KEYWORD" to the next ".TP".
  for (const std::string& line : SectionLines(ZIRI_MAN_PAGE, "DESCRIPTION")) {
    if (line == ".I KEYWORD") {
      entry.push_back(line);
    } else if (!entry.empty() && line == ".TP") {
      break;
    } else if (!entry.empty() && line.starts_with(".BR")) {
      entry.push_back(line);
    }
  }
  EXPECT_EQ(entry, (std::vector<std::string>{".I KEYWORD", list}));

  // The hand-off file table has a row of each, in the same order.
  std::vector<std::string> rows;
  bool in_table = false;
  for (const std::string& line : SectionLines(ZIRI_MAN_PAGE, "HAND-OFF FILE")) {
    if (line == ".TS" || line == ".TE") {
      in_table = line == ".TS";
    } else if (in_table && !line.ends_with(".") &&
               !line.starts_with("keyword\t")) {
      rows.push_back(line.substr(0, line.find('\t')));
    }
  }
  EXPECT_EQ(rows, keywords);

  // LOCATIONS has a heading of each, over the profile's hundred.
  std::vector<std::string> headings;
  for (const std::string& line : SectionLines(ZIRI_MAN_PAGE, "LOCATIONS")) {
    if (line.starts_with(".SS ")) headings.push_back(line);
  }
  for (const MailerProfile& profile : kMailerProfiles) {
    const std::string heading = ".SS " + std::string(profile.keyword) + " (" +
                                std::to_string(profile.location_hundred) +
                                "xx)";
    EXPECT_EQ(std::count(headings.begin(), headings.end(), heading), 1)
        << heading;
  }
}

// DIAGNOSTICS quotes what each refusal of whom to believe goes on with, in
// bold or in an example line: the words that tie the directory to it, and
// every remedy, for the batch and for the hand-off file.
TEST(ManPageTest, DiagnosticsGiveEveryRemedyARefusalNames) {
  std::string quoted;  // Bold text (without its quotes) and example lines.
  bool example = false;
  for (const std::string& line : SectionLines(ZIRI_MAN_PAGE, "DIAGNOSTICS")) {
    if (line == ".nf" || line == ".fi") {
      example = line == ".nf";
    } else if (example) {
      quoted += Rendered(line) + "\n";
    } else if (line.starts_with(".B ") || line.starts_with(".BR ")) {
      std::string bold = line.substr(line.find(' ') + 1);
      std::erase(bold, '"');
      quoted += Rendered(bold) + "\n";
    }
  }
  for (Blamed who : {Blamed::kWriters, Blamed::kNonReaders, Blamed::kOwner,
                     Blamed::kLinkOwner, Blamed::kFileMode}) {
    for (std::string_view words : {BlamePrefix(who), BlameSuffix(who)}) {
      EXPECT_NE(quoted.find(words), std::string::npos) << words;
    }
    for (bool writing : {true, false}) {
      const std::string_view remedy = RemedyText(who, writing);
      EXPECT_FALSE(remedy.empty());
      EXPECT_NE(quoted.find(remedy), std::string::npos) << remedy;
    }
  }
}

// The first line of `text`, without its CR LF or LF.
std::string FirstLine(const std::string& text, int skip = 0) {
  std::size_t at = 0;
  for (int i = 0; i < skip && at != std::string::npos; ++i) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return "";
  std::string line = text.substr(at, text.find('\n', at) - at);
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
    std::size_t end = text.find(' ', at);
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// EXAMPLES as a reader would try them: each "$ cat DIR/FILE" shows the
// shipped example's first line, each "$ (cd DIR && ziri /srv/bbs ...)"
// writes the batch whose second line the "$ sed -n 2p" after it shows, and
// the failing run on an empty dobbs.bat shows its report and status.
TEST(ManPageTest, ExamplesAreWhatTheShippedExamplesGive) {
  std::vector<std::string> lines;
  for (const std::string& line : SectionLines(ZIRI_MAN_PAGE, "EXAMPLES")) {
    lines.push_back(Rendered(line));
  }
  const std::string kExamples = ZIRI_EXAMPLES;
  const std::string kOutdir = "/srv/bbs";
  TempDir outdir;
  TempDir empty;  // Where "$ : > dobbs.bat" runs.
  int runs = 0;
  testing::ZiriRun last;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string next = i + 1 < lines.size() ? lines[i + 1] : "";
    SCOPED_TRACE(line);
    if (line.starts_with("$ cat ")) {
      EXPECT_EQ(FirstLine(ReadFile(kExamples + "/" + line.substr(6))
                              .value_or("(no such example)")),
                next);
    } else if (line.starts_with("$ (cd ") && line.ends_with(")")) {
      std::vector<std::string> words = Words(line.substr(6, line.size() - 7));
      ASSERT_GE(words.size(), 4u);
      ASSERT_EQ(words[1], "&&");
      ASSERT_EQ(words[2], "ziri");
      ASSERT_EQ(words[3], kOutdir);
      std::vector<std::string> args = {outdir.path()};
      args.insert(args.end(), words.begin() + 4, words.end());
      last = RunZiri(args, {.working_directory = kExamples + "/" + words[0]});
      EXPECT_EQ(last.status, 0) << last.err;
      ++runs;
    } else if (line.starts_with("$ sed -n 2p " + kOutdir + "/")) {
      const std::string name = line.substr(12 + kOutdir.size() + 1);
      EXPECT_EQ(FirstLine(ReadFile(outdir / name).value_or(""), 1), next);
    } else if (line == "$ : > dobbs.bat") {
      WriteFile(empty / "dobbs.bat", "");
    } else if (line.starts_with("$ ziri " + kOutdir + " ")) {
      std::vector<std::string> args = Words(line.substr(7));
      args[0] = outdir.path();
      last = RunZiri(args, {.working_directory = empty.path()});
      std::string shown;  // The lines up to the next command.
      for (std::size_t j = i + 1;
           j < lines.size() && !lines[j].starts_with("$"); ++j) {
        shown += lines[j] + "\n";
      }
      EXPECT_EQ(last.err, shown);
      ++runs;
    } else if (line == "$ echo $?") {
      EXPECT_EQ(std::to_string(last.status), next);
    }
  }
  EXPECT_GE(runs, 2);
}

}  // namespace
}  // namespace ziri
