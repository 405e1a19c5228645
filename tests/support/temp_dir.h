// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// A fresh temporary directory per test, and small file helpers.
#ifndef ZIRI_TESTS_SUPPORT_TEMP_DIR_H_
#define ZIRI_TESTS_SUPPORT_TEMP_DIR_H_

#include <optional>
#include <string>
#include <vector>

namespace ziri::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string operator/(const std::string& name) const;
  // The names in the directory (or its subdirectory `sub`), sorted.
  std::vector<std::string> Entries(const std::string& sub = "") const;

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);

// Changes the working directory for its lifetime.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& path);
  ~ScopedWorkingDirectory();
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::string saved_;
};

}  // namespace ziri::testing

#endif  // ZIRI_TESTS_SUPPORT_TEMP_DIR_H_
