// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// WalkDosName on arbitrary names inside a small fixed tree: every
// component keeps its place and matches the input without regard to ASCII
// case, the exact upper-case spelling wins, otherwise the first case-blind
// match in byte order; a component left unmatched has no case-blind match.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frame/failure_detail.h"
#include "fuzz/fuzz_support.h"
#include "safefile/name_walk.h"

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* d = opendir(directory.empty() ? "." : directory.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

void Touch(const char* path) {
  FILE* f = std::fopen(path, "w");
  if (f != nullptr) std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ziri::fuzz::EnterScratchDirectory();
  for (const char* dir : {"Bbs", "bbs", "BBS2", "Bbs/Sub", "bbs/sub"}) {
    mkdir(dir, 0755);
  }
  for (const char* file : {"dobbs.bat", "Dobbs.Bat", "ZIRI.BAT", "Bbs/zIRI.bat",
                           "Bbs/Sub/x", "bbs/ZIRI.BAT", "\xE4.txt"}) {
    Touch(file);
  }
  ziri::fuzz::CatchRunEnds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  if (name.find('\0') != std::string::npos || name.size() > 255) return 0;
  for (char& c : name) c = Upper(c);  // As the name rules leave it.
  // Stay inside the tree: no root, no way up.
  std::vector<std::string> parts;
  std::string part;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '\\' || name[i] == '/') {
      // "." names the directory it is in: the walk takes no step for it.
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
    } else {
      part += name[i];
    }
  }
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return 0;
  for (const auto& p : parts) {
    if (p == "..") return 0;
  }

  ziri::WalkedName walked;
  const ziri::Failure failure = ziri::WalkDosName(name, &walked);
  const std::string& path = walked.path;
  bool drive =
      name.size() >= 2 && name[1] == ':' && name[0] >= 'A' && name[0] <= 'Z';
  if (drive) {
    FUZZ_CHECK(failure.refusal() == ziri::Refusal::kDriveLetter);
    return 0;
  }
  if (failure) {
    // Only a directory on the way that is missing (or is no directory).
    FUZZ_CHECK(failure.call() == ziri::Call::kLookup &&
               (failure.err() == ENOENT || failure.err() == ENOTDIR));
    return 0;
  }
  if (parts.empty()) {
    FUZZ_CHECK(path == ".");
    return 0;
  }
  // Walk the result alongside the input, as far as the path that messages
  // show goes: it stops at kMaxNameShown bytes, maybe inside a component.
  FUZZ_CHECK(path.size() <= ziri::kMaxNameShown);
  std::string directory;
  std::size_t at = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (at >= path.size()) {
      FUZZ_CHECK(path.size() == ziri::kMaxNameShown);
      break;
    }
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string got = path.substr(at, end - at);
    at = end + 1;
    if (end == path.size() && path.size() == ziri::kMaxNameShown &&
        got.size() < parts[i].size()) {
      // Cut where the shown path ends.
      FUZZ_CHECK(SameIgnoringCase(got, parts[i].substr(0, got.size())));
      break;
    }
    FUZZ_CHECK(SameIgnoringCase(got, parts[i]));
    {
      std::string best;
      bool exact = false;
      for (const auto& entry : Entries(directory)) {
        if (entry == parts[i]) exact = true;
        if (SameIgnoringCase(entry, parts[i]) &&
            (best.empty() || entry < best)) {
          best = entry;
        }
      }
      FUZZ_CHECK(got == (exact ? parts[i] : best.empty() ? parts[i] : best));
    }
    directory += (directory.empty() ? "" : "/") + got;
  }
  FUZZ_CHECK(at >= path.size());
  return 0;
}
