// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Writes the manual as it is installed: man/ziri.1 with the parts that the
// tables of the code decide made from them. The KEYWORD entry's list and
// the hand-off file table come from the profile table; LOCATIONS gets a
// block for each profile that the page has no heading for, its entries the
// location table's steps, each with the error numbers of the first
// profile's same step ("as at" that step).
//
// Usage: man_page SOURCE OUTPUT
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "frame/locations.h"
#include "handoff/mailer.h"

namespace ziri {
namespace {

using Lines = std::vector<std::string>;

std::string Heading(const MailerProfile& profile) {
  return ".SS " + std::string(profile.keyword) + " (" +
         std::to_string(profile.location_hundred) + "xx)";
}

// .BR IM ", " FDNC " or " FDML .
std::string KeywordLine() {
  std::string line = ".BR";
  const std::size_t count = std::size(kMailerProfiles);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) line += i + 1 < count ? " \", \"" : " \" or \"";
    line += ' ';
    line += kMailerProfiles[i].keyword;
  }
  return line + " .";
}

std::string CountInWords(int count) {
  static constexpr std::array<std::string_view, 10> kWords = {
      "no",   "one", "two",   "three", "four",
      "five", "six", "seven", "eight", "nine"};
  return count >= 0 && count < static_cast<int>(kWords.size())
             ? std::string(kWords[count])
             : std::to_string(count);
}

// keyword, hand-off file, marker, plain form: one tab-separated row.
std::string HandoffRow(const MailerProfile& profile) {
  std::string plain;
  for (int i = 0; i < profile.plain_marker_count; ++i) {
    if (i > 0) plain += " or ";
    const std::string_view marker = profile.plain_markers[i];
    plain += marker.empty()
                 ? "absent (a line of " +
                       CountInWords(profile.marker_position - 1) + " fields)"
                 : std::string(marker);
  }
  return std::string(profile.keyword) + "\t" +
         (profile.suffix_in_handoff_name ? "dobbs\\fISUFFIX\\fP.bat"
                                         : "dobbs.bat") +
         "\tfield " + std::to_string(profile.marker_position) + "\t" + plain;
}

std::string_view StepOf(Location location) {
  for (const LocationEntry& entry : kLocationTable) {
    if (entry.location == location) return entry.step;
  }
  return {};
}

// The digits at the start of `text`; empty where it begins otherwise.
std::string_view LeadingDigits(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return text.substr(0, end);
}

// The numbers of a list "N, N, N" or "N also" that ends in ':' at the
// start of `text`; none where `text` begins otherwise.
std::vector<std::string> ListedAt(std::string_view text) {
  std::vector<std::string> numbers;
  for (;;) {
    const std::string_view number = LeadingDigits(text);
    if (number.empty()) return {};
    numbers.emplace_back(number);
    text.remove_prefix(number.size());
    if (text.starts_with(", ")) {
      text.remove_prefix(2);
      continue;
    }
    if (text.starts_with(" also")) text.remove_prefix(5);
    return text.starts_with(":") ? numbers : std::vector<std::string>{};
  }
}

// The error numbers a LOCATIONS entry lists: those that begin one of its
// lines ("53:", "62, 15, 72: as at 203.", "75 also:") and those after "; "
// ("; 244: with COM1: to COM4:"). tests/locations_test.py reads them alike.
std::vector<std::string> ErrorNumbers(const Lines& prose) {
  std::vector<std::string> numbers;
  for (const std::string& line : prose) {
    std::string_view rest = line;
    for (;;) {
      for (std::string& number : ListedAt(rest)) {
        numbers.push_back(std::move(number));
      }
      const std::size_t next = rest.find("; ");
      if (next == std::string_view::npos) break;
      rest.remove_prefix(next + 2);
    }
  }
  return numbers;
}

// The prose lines of each entry of LOCATIONS, by its number.
std::map<std::uint32_t, Lines> EntryProse(const Lines& page) {
  std::map<std::uint32_t, Lines> prose;
  bool in_section = false;
  std::uint32_t number = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    const std::string& line = page[i];
    if (line.starts_with(".SH")) {
      in_section = line == ".SH LOCATIONS";
      number = 0;
    } else if (!in_section) {
      continue;
    } else if (line.starts_with(".SS ")) {
      number = 0;
    } else if (line.starts_with(".B ") && i > 0 && page[i - 1] == ".TP") {
      number = static_cast<std::uint32_t>(std::stoul(line.substr(3)));
      prose[number];
    } else if (number != 0 && !line.starts_with(".")) {
      prose[number].push_back(line);
    }
  }
  return prose;
}

// The LOCATIONS block of `profile`, modelled on the first profile's.
Lines LocationBlock(const MailerProfile& profile,
                    const std::map<std::uint32_t, Lines>& prose) {
  const auto model = StepLocations(kMailerProfiles[0].steps);
  const auto steps = StepLocations(profile.steps);
  std::map<std::uint32_t, std::size_t> order;  // number -> step index
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const auto number = static_cast<std::uint32_t>(steps[k]);
    if (number != 0) order[number] = k;
  }
  Lines block = {Heading(profile)};
  for (const auto& [number, k] : order) {
    block.push_back(".TP");
    block.push_back(".B " + std::to_string(number));
    block.emplace_back(StepOf(steps[k]));
    const auto model_number = static_cast<std::uint32_t>(model[k]);
    auto found = prose.find(model_number);
    if (model_number == 0 || found == prose.end()) continue;
    std::vector<std::string> errors;
    std::string list;
    for (const std::string& error : ErrorNumbers(found->second)) {
      if (std::find(errors.begin(), errors.end(), error) != errors.end()) {
        continue;
      }
      errors.push_back(error);
      list += (list.size() > 0 ? ", " : "") + error;
    }
    if (list.empty()) continue;
    block.push_back(".br");
    block.push_back(list + ": as at " + std::to_string(model_number) + ".");
  }
  return block;
}

// N of a heading that ends in "(Nxx)"; -1 for another heading.
int HundredOf(std::string_view heading) {
  if (!heading.ends_with("xx)")) return -1;
  heading.remove_suffix(3);
  const std::size_t open = heading.rfind('(');
  if (open == std::string_view::npos) return -1;
  const std::string_view digits = heading.substr(open + 1);
  if (digits.empty() || LeadingDigits(digits).size() != digits.size()) {
    return -1;
  }
  return std::stoi(std::string(digits));
}

Lines Completed(const Lines& page) {
  const std::map<std::uint32_t, Lines> prose = EntryProse(page);
  std::map<int, Lines> missing;  // hundred -> block
  for (const MailerProfile& profile : kMailerProfiles) {
    bool present = false;
    for (const std::string& line : page)
      present = present || line == Heading(profile);
    if (!present) {
      missing[profile.location_hundred] = LocationBlock(profile, prose);
    }
  }
  Lines out;
  std::string section;
  bool in_keyword_entry = false;
  bool in_table = false;
  auto put_missing_below = [&](int hundred) {
    while (!missing.empty() && missing.begin()->first < hundred) {
      const Lines& block = missing.begin()->second;
      out.insert(out.end(), block.begin(), block.end());
      missing.erase(missing.begin());
    }
  };
  for (const std::string& line : page) {
    if (line.starts_with(".SH")) {
      if (section == ".SH LOCATIONS") put_missing_below(1000);
      section = line;
    }
    if (section == ".SH DESCRIPTION") {
      if (line == ".I KEYWORD") {
        in_keyword_entry = true;
      } else if (in_keyword_entry && line.starts_with(".BR")) {
        out.push_back(KeywordLine());
        in_keyword_entry = false;
        continue;
      } else if (line == ".TP") {
        in_keyword_entry = false;
      }
    } else if (section == ".SH HAND-OFF FILE") {
      if (line == ".TS") {
        in_table = true;
      } else if (in_table && line == ".TE") {
        for (const MailerProfile& profile : kMailerProfiles) {
          out.push_back(HandoffRow(profile));
        }
        in_table = false;
      } else if (in_table && !line.ends_with(".") &&
                 !line.starts_with("keyword\t")) {
        continue;  // A profile's row: made from the table above.
      }
    } else if (section == ".SH LOCATIONS" && line.starts_with(".SS ")) {
      put_missing_below(HundredOf(line));
    }
    out.push_back(line);
  }
  put_missing_below(1000);
  return out;
}

}  // namespace
}  // namespace ziri

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: man_page SOURCE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "man_page: cannot read " << argv[1] << "\n";
    return 1;
  }
  ziri::Lines page;
  for (std::string line; std::getline(in, line);) page.push_back(line);
  std::ofstream out(argv[2], std::ios::trunc);
  for (const std::string& line : ziri::Completed(page)) out << line << '\n';
  out.close();
  if (!out) {
    std::cerr << "man_page: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
