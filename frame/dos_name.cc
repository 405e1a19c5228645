#include "frame/dos_name.h"

#include <cerrno>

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

struct Search {
  std::string_view wanted;
  std::string best;  // Empty until a match is seen: entries never are.
};

void ConsiderEntry(void* context, std::string_view entry) {
  auto* search = static_cast<Search*>(context);
  if (EqualsIgnoringAsciiCase(entry, search->wanted) &&
      (search->best.empty() || entry < search->best)) {
    search->best.assign(entry);
  }
}

constexpr ErrorNumber kPathNotFound = ErrorNumber::kPathNotFound;

// Looks `spelling` up in `directory` without listing it. Returns 0 when it
// exists, else the errno.
int LookUp(const std::string& directory, std::string_view spelling) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path.append(spelling);
  host::FileInfo info;
  return host::LinkStatus(path, &info);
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

// Finds the spelling of `component` in `directory` and puts it in
// `*spelling`. Returns the error number when the lookup fails.
std::optional<ErrorNumber> MatchComponent(const std::string& directory,
                                          std::string_view component,
                                          std::string* spelling) {
  spelling->assign(component);
  int err = LookUp(directory, component);
  if (err == 0) return std::nullopt;
  if (err == ENOTDIR) return kPathNotFound;
  if (err != ENOENT) return ErrorNumberForErrno(err, Transfer::kRead);

  Search search{component, {}};
  err = host::ListDirectory(directory.empty() ? "." : directory, ConsiderEntry,
                            &search);
  if (err == ENOENT || err == ENOTDIR) return kPathNotFound;
  if (err == EACCES) {
    // A directory that may be searched but not listed: the two spellings a
    // DOS-minded writer uses can still be looked up one by one.
    for (bool upper : {true, false}) {
      std::string candidate = InCase(component, upper);
      if (candidate != component && LookUp(directory, candidate) == 0) {
        *spelling = std::move(candidate);
        return std::nullopt;
      }
    }
  }
  if (err != 0) return ErrorNumberForErrno(err, Transfer::kRead);
  if (!search.best.empty()) *spelling = std::move(search.best);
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
                                          std::string* path) {
  if (name.size() >= 2 && name[1] == ':' && UpperAscii(name[0]) >= 'A' &&
      UpperAscii(name[0]) <= 'Z') {
    return MapSystemError(SystemErrorCode::kInvalidDrive);
  }
  const bool absolute = !name.empty() && IsSeparator(name[0]);
  path->clear();
  if (absolute) path->push_back('/');
  std::string spelling;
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
    if (component != "." && component != "..") {
      if (auto error = MatchComponent(*path, component, &spelling)) {
        return error;
      }
      piece = spelling;
    }
    if (!path->empty() && path->back() != '/') path->push_back('/');
    path->append(piece);
  }
  if (path->empty()) path->push_back('.');
  return std::nullopt;
}

}  // namespace ziri
