// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "tests/support/report_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ziri::testing {
namespace {

// The digits at the start of `text`; empty where it begins otherwise.
std::string_view Digits(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return text.substr(0, end);
}

}  // namespace

void LogReports(std::string_view console) {
  const char* path = std::getenv("ZIRI_TEST_REPORTS");
  if (path == nullptr || *path == '\0') return;
  constexpr std::string_view kError = "\nError ";
  constexpr std::string_view kAt = " at pgm-ctr: ";
  std::string lines;
  for (std::size_t at = console.find(kError); at != std::string_view::npos;
       at = console.find(kError, at + 1)) {
    std::string_view rest = console.substr(at + kError.size());
    const std::string_view error = Digits(rest);
    rest.remove_prefix(error.size());
    if (error.empty() || !rest.starts_with(kAt)) continue;
    const std::string_view location = Digits(rest.substr(kAt.size()));
    if (location.empty()) continue;
    lines += std::string(error) + " " + std::string(location) + "\n";
  }
  if (lines.empty()) return;
  // One write of whole lines with O_APPEND: tests that run at once do not
  // interleave them.
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, lines.data(), lines.size()) < 0) {
    // Nothing to do: the check then sees fewer reports.
  }
  close(fd);
}

}  // namespace ziri::testing
