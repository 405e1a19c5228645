// DOS file names on this host: the name rules, the device prefixes and the
// case-blind resolution of a DOS path on the Linux file system.
#ifndef ZIRI_FRAME_DOS_NAME_H_
#define ZIRI_FRAME_DOS_NAME_H_

#include <optional>
#include <string>
#include <string_view>

#include "frame/error_numbers.h"
#include "frame/locations.h"
#include "frame/text.h"
#include "host/fs.h"

namespace ziri {

inline constexpr std::size_t kMaxFileNameLength = 255;

// Returns `name` with a to z upper-cased (and no other byte). Stops the run
// with error 64 at `location` when it is empty, holds "*" or "?" in its
// first 255 bytes, or is longer than 255 bytes without being a device name
// (whose first 255 bytes are returned).
Text ApplyFileNameRules(std::string_view name, Location location);

enum class Device {
  kNone,  // A disk file.
  kNull,
  kKeyboard,
  kScreen,
  kConsole,
  kPrinter,
  kSerial,
};

// The device that a name denotes by its first five bytes, upper-cased:
// "NULL:", "KYBD:", "SCRN:", "CONS:", "LPT1:" to "LPT3:", "COM1:" to
// "COM4:"; kNone for any other name.
Device DeviceOf(std::string_view name);

// What resolving a name learnt on the way, so that its user need not look
// again.
struct ResolvedName {
  // No component is (or may be) a symbolic link.
  bool no_links = true;
  // The last component: whether it exists, and its status when known.
  bool last_known = false;
  bool last_exists = false;
  host::FileInfo last;
};

// Resolves a name that passed ApplyFileNameRules to a host path. "\" and "/"
// separate components, a leading one means the root, empty components
// collapse. Each component takes the spelling of the directory entry that
// equals it without regard to ASCII case: the exact spelling first, then the
// first match in byte order; with no match it stays as it is. In a shared
// directory (sticky, writable by others) a spelling that we or the
// directory's owner own wins over another user's, which anyone may have
// planted there. Fills `resolved` when given. Returns
// nothing on success, else the error number: 68 for a drive letter (this
// host has no drives), 76 when a directory on the way does not exist, and
// the mapped number of any other failure to look a component up.
std::optional<ErrorNumber> ResolveDosName(std::string_view name,
                                          std::string* path,
                                          ResolvedName* resolved = nullptr);

}  // namespace ziri

#endif  // ZIRI_FRAME_DOS_NAME_H_
