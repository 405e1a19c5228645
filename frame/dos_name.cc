#include "frame/dos_name.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "frame/run_end.h"
#include "frame/system_errors.h"
#include "host/fs.h"

namespace ziri {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

bool EqualsIgnoringAsciiCase(std::string_view entry, std::string_view name) {
  if (entry.size() != name.size()) return false;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    if (UpperAscii(entry[i]) != UpperAscii(name[i])) return false;
  }
  return true;
}

// The case-blind matches of one component in a directory listing.
struct Search {
  std::string_view wanted;
  std::vector<std::pair<std::string, host::EntryKind>> matches;
};

void ConsiderEntry(void* context, std::string_view entry,
                   host::EntryKind kind) {
  auto* search = static_cast<Search*>(context);
  if (EqualsIgnoringAsciiCase(entry, search->wanted)) {
    search->matches.emplace_back(std::string(entry), kind);
  }
}

constexpr ErrorNumber kPathNotFound = ErrorNumber::kPathNotFound;

// What the lookup of one component found.
struct Found {
  std::string spelling;
  bool exists = false;
  bool may_be_link = false;  // A link, or a kind the listing did not tell.
  bool has_info = false;     // `info` holds the entry's status.
  host::FileInfo info;
};

std::string Join(const std::string& directory, std::string_view spelling) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path.append(spelling);
  return path;
}

std::string Listable(const std::string& directory) {
  return directory.empty() ? "." : directory;
}

// Looks `spelling` up in `directory` without listing it; fills `found` when
// it exists. Returns 0 or the errno.
int LookUp(const std::string& directory, std::string_view spelling,
           Found* found) {
  host::FileInfo info;
  int err = host::LinkStatus(Join(directory, spelling), &info);
  if (err != 0) return err;
  found->spelling.assign(spelling);
  found->exists = true;
  found->may_be_link = info.is_symlink;
  found->has_info = true;
  found->info = info;
  return 0;
}

// Returns `component` with its ASCII letters in one case.
std::string InCase(std::string_view component, bool upper) {
  std::string out(component);
  for (char& c : out) {
    if (upper) {
      c = UpperAscii(c);
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 0x20);
    }
  }
  return out;
}

// Picks from `matches` (in byte order) the first spelling that we or the
// owner of the shared directory `directory` own; anyone may have planted
// another user's spelling there to be picked instead. Returns false when
// none is.
bool ChooseTrusted(
    const std::string& directory, const host::FileInfo& shared,
    const std::vector<std::pair<std::string, host::EntryKind>>& matches,
    Found* found) {
  for (const auto& match : matches) {
    Found candidate;
    if (LookUp(directory, match.first, &candidate) == 0 &&
        host::IsTrustedEntry(candidate.info, shared)) {
      *found = std::move(candidate);
      return true;
    }
  }
  return false;
}

// Finds the spelling of `component` in `directory`: the exact spelling
// first, then the first case-blind match in byte order; in a shared
// directory (sticky, writable by others) one that we or the directory's
// owner own wins over another user's. With no match `found` keeps the
// spelling as it is. Returns the error number when the lookup fails.
std::optional<ErrorNumber> MatchComponent(const std::string& directory,
                                          std::string_view component,
                                          Found* found) {
  found->spelling.assign(component);
  int err = LookUp(directory, component, found);
  Search search{component, {}};
  if (err == 0) {
    // Our own entry is never a planted one; another user's is kept unless
    // the directory is shared and holds a trusted spelling too.
    host::FileInfo parent;
    if (found->info.uid != host::EffectiveUserId() &&
        host::PathStatus(Listable(directory), &parent) == 0 &&
        !host::IsTrustedEntry(found->info, parent) &&
        host::ListDirectory(Listable(directory), ConsiderEntry, &search) == 0) {
      std::sort(search.matches.begin(), search.matches.end());
      ChooseTrusted(directory, parent, search.matches, found);
    }
    return std::nullopt;
  }
  if (err == ENOTDIR) return kPathNotFound;
  if (err != ENOENT) return ErrorNumberForErrno(err, Transfer::kRead);

  int listed = host::ListDirectory(Listable(directory), ConsiderEntry, &search);
  if (listed == ENOENT || listed == ENOTDIR) return kPathNotFound;
  if (listed == EACCES) {
    // A directory that may be searched but not listed: the two spellings a
    // DOS-minded writer uses can still be looked up one by one.
    for (bool upper : {true, false}) {
      std::string candidate = InCase(component, upper);
      if (candidate != component && LookUp(directory, candidate, found) == 0) {
        return std::nullopt;
      }
    }
  }
  if (listed != 0) return ErrorNumberForErrno(listed, Transfer::kRead);
  if (search.matches.empty()) return std::nullopt;
  std::sort(search.matches.begin(), search.matches.end());
  host::FileInfo parent;
  if (search.matches.size() > 1 &&
      host::PathStatus(Listable(directory), &parent) == 0 &&
      host::IsSharedDirectory(parent) &&
      ChooseTrusted(directory, parent, search.matches, found)) {
    return std::nullopt;
  }
  const auto& [spelling, kind] = search.matches.front();
  found->spelling = spelling;
  found->exists = true;
  found->may_be_link =
      kind == host::EntryKind::kSymlink || kind == host::EntryKind::kUnknown;
  return std::nullopt;
}

}  // namespace

Text ApplyFileNameRules(std::string_view name, Location location) {
  Text ruled = MakeText(name.substr(0, kMaxFileNameLength), location);
  for (char& c : ruled) c = UpperAscii(c);
  if (ruled.empty() || ruled.find_first_of("*?") != Text::npos) {
    StopWithError(ErrorNumber::kBadFileName, location);
  }
  // Only a device name, which its first five bytes decide, may be longer:
  // cutting any other name would reach a different file.
  if (name.size() > kMaxFileNameLength && DeviceOf(ruled) == Device::kNone) {
    StopWithError(ErrorNumber::kBadFileName, location);
  }
  return ruled;
}

Device DeviceOf(std::string_view name) {
  if (name.size() < 5) return Device::kNone;
  char prefix[5];
  for (int i = 0; i < 5; ++i) prefix[i] = UpperAscii(name[i]);
  std::string_view p(prefix, 5);
  if (p == "NULL:") return Device::kNull;
  if (p == "KYBD:") return Device::kKeyboard;
  if (p == "SCRN:") return Device::kScreen;
  if (p == "CONS:") return Device::kConsole;
  if (p == "LPT1:" || p == "LPT2:" || p == "LPT3:") return Device::kPrinter;
  if (p == "COM1:" || p == "COM2:" || p == "COM3:" || p == "COM4:") {
    return Device::kSerial;
  }
  return Device::kNone;
}

std::optional<ErrorNumber> ResolveDosName(std::string_view name,
                                          std::string* path,
                                          ResolvedName* resolved) {
  ResolvedName ignored;
  if (resolved == nullptr) resolved = &ignored;
  *resolved = ResolvedName{};
  if (name.size() >= 2 && name[1] == ':' && UpperAscii(name[0]) >= 'A' &&
      UpperAscii(name[0]) <= 'Z') {
    return MapSystemError(SystemErrorCode::kInvalidDrive);
  }
  const bool absolute = !name.empty() && IsSeparator(name[0]);
  path->clear();
  if (absolute) path->push_back('/');
  Found found;
  std::size_t at = 0;
  while (at < name.size()) {
    if (IsSeparator(name[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    std::string_view component = name.substr(at, end - at);
    at = end;
    std::string_view piece = component;
    found = Found{};
    found.exists = true;  // "." and ".." are no links.
    if (component != "." && component != "..") {
      if (auto error = MatchComponent(*path, component, &found)) {
        return error;
      }
      piece = found.spelling;
    }
    if (found.may_be_link) resolved->no_links = false;
    if (!path->empty() && path->back() != '/') path->push_back('/');
    path->append(piece);
  }
  if (path->empty()) path->push_back('.');
  resolved->last_known = found.has_info || !found.exists;
  resolved->last_exists = found.exists;
  resolved->last = found.info;
  return std::nullopt;
}

}  // namespace ziri
