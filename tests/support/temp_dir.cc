// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ziri::testing {

namespace fs = std::filesystem;

// Gives tests a uniquely named directory that lives as long as its TempDir, whole-file reads and
// writes, and a working directory that is put back at scope exit. The constructors and WriteFile
// report failure by throwing, the destructors ignore filesystem errors, and ReadFile returns
// nullopt for a file it cannot open.
TempDir::TempDir() {
  std::string pattern =
      (fs::temp_directory_path() / "ziri-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Give back write permission that a test took away, so removal works.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, so the symlink test keeps the permission change from reaching a
    // target outside the tree. The iterator enters a directory only on the next increment, after
    // its permissions are back.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add,
                      ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(const std::string& name) const {
  return path_ + "/" + name;
}

std::vector<std::string> TempDir::Entries(const std::string& sub) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(path_) / sub)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no particular order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& path)
    : saved_(fs::current_path().string()) {
  fs::current_path(path);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  std::error_code ignored;
  // The error_code overload is used because an exception leaving a destructor would terminate the
  // test program.
  fs::current_path(saved_, ignored);
}

}  // namespace ziri::testing
