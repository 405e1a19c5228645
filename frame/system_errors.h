// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Turning failures that the host reports into error numbers, by way of the
// DOS error codes and critical-error codes that they correspond to.
#ifndef ZIRI_FRAME_SYSTEM_ERRORS_H_
#define ZIRI_FRAME_SYSTEM_ERRORS_H_

#include "frame/error_numbers.h"
#include "safefile/failure.h"

namespace ziri {

// DOS extended error codes that host failures are matched to.
enum class SystemErrorCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kNoHandleLeft = 4,
  kAccessDenied = 5,
  kInsufficientMemory = 8,
  kInvalidDrive = 15,
  kNotSameDevice = 17,
  kSharingViolation = 32,
  kLockViolation = 33,
  kOther = 34,
};

// DOS critical-error codes that device failures are matched to.
enum class CriticalErrorCode : int {
  kWriteProtected = 0,
  kDriveNotReady = 2,
  kWriteFault = 10,
  kReadFault = 11,
};

// Maps a DOS error code: 0 to 31 by table, 32 and 33 to 70, the rest to 75.
ErrorNumber MapSystemError(int code);
ErrorNumber MapSystemError(SystemErrorCode code);

// Maps a critical-error code (its low four bits): 0 to 12 like system error
// code 19 + c, 13 to 15 to 51.
ErrorNumber MapCriticalError(int code);
ErrorNumber MapCriticalError(CriticalErrorCode code);

// Which transfer a failure happened in; EIO is a read or a write fault.
enum class Transfer { kRead, kWrite };

// Maps a host errno by meaning: device failures through MapCriticalError, a
// full disk or file-size limit to 61, everything else through
// MapSystemError. ENOENT here means the last component is missing.
ErrorNumber ErrorNumberForErrno(int err, Transfer transfer);

// The error number of a failure of the layers below, by what failed: a
// refusal of a name (64) or a drive letter (68), a lock held by another
// (70), any other refusal (75); an errno by meaning, where a missing entry
// on the way to a name, or where a file was to be made, is a missing
// directory (76).
ErrorNumber ErrorNumberFor(Failure failure);

}  // namespace ziri

#endif  // ZIRI_FRAME_SYSTEM_ERRORS_H_
