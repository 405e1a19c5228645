// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The man page's LOCATIONS section against the location table: every number
// of the table, in order, under the heading of its hundred and with the
// table's step description, and no number that the table does not have.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>

#include "frame/locations.h"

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

}  // namespace
}  // namespace ziri
