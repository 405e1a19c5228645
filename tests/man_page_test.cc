// The man page's LOCATIONS section against the location table: every number
// of the table, in order, under the heading of its hundred and with the
// table's step description, and no number that the table does not have.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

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

// The entries of the LOCATIONS section (".TP", ".B number", then the step),
// each under the last heading "... (Nxx)".
std::string ManPageLocations(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.is_open()) << path;
  const std::regex heading(R"(\.SS .*\(([1-9])xx\))");
  const std::regex tag(R"(\.B ([0-9]+))");
  std::string entries;
  bool in_section = false;
  int hundred = 0;
  std::string previous;
  std::string line;
  std::smatch match;
  while (std::getline(in, line)) {
    if (line.starts_with(".SH")) {
      in_section = line == ".SH LOCATIONS";
    } else if (in_section && std::regex_match(line, match, heading)) {
      hundred = std::stoi(match[1]);
    } else if (in_section && previous == ".TP" &&
               std::regex_match(line, match, tag)) {
      int number = std::stoi(match[1]);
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
