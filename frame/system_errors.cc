// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/system_errors.h"

#include <cerrno>

namespace ziri {
namespace {

using E = ErrorNumber;

// DOS error codes 0 to 31 by position.
constexpr ErrorNumber kSystemErrorTable[32] = {
    E::kInternalError,       E::kPathFileAccessError,  // 0, 1
    E::kFileNotFound,        E::kPathNotFound,         // 2, 3
    E::kTooManyFiles,        E::kPathFileAccessError,  // 4, 5
    E::kInternalError,       E::kSystemMemoryError,    // 6, 7
    E::kOutOfMemory,         E::kSystemMemoryError,    // 8, 9
    E::kSystemMemoryError,   E::kInternalError,        // 10, 11
    E::kInternalError,       E::kInternalError,        // 12, 13
    E::kDeviceUnavailable,   E::kDeviceUnavailable,    // 14, 15
    E::kPathFileAccessError, E::kRenameAcrossDisks,    // 16, 17
    E::kFileNotFound,        E::kPermissionDenied,     // 18, 19
    E::kDeviceUnavailable,   E::kDiskNotReady,         // 20, 21
    E::kInternalError,       E::kDiskMediaError,       // 22, 23
    E::kInternalError,       E::kDiskMediaError,       // 24, 25
    E::kDiskMediaError,      E::kDiskMediaError,       // 26, 27
    E::kOutOfPaper,          E::kDiskMediaError,       // 28, 29
    E::kDiskMediaError,      E::kDeviceIoError,        // 30, 31
};

}  // namespace

// Codes 32 and 33 lie past the end of the table and get their own check. Every other code outside
// it, a negative one included, falls through to the last return, which is also where
// SystemErrorCode::kOther (34) ends up.
ErrorNumber MapSystemError(int code) {
  if (code >= 0 && code < 32) return kSystemErrorTable[code];
  if (code == 32 || code == 33) return ErrorNumber::kPermissionDenied;
  return ErrorNumber::kPathFileAccessError;
}

ErrorNumber MapSystemError(SystemErrorCode code) {
  return MapSystemError(static_cast<int>(code));
}

// The mask leaves 0 to 15 whatever is passed in, so no range check is needed before it. Codes 0 to
// 12 then share table positions 19 to 31: kDriveNotReady (2) becomes 21, which gives
// kDiskNotReady.
ErrorNumber MapCriticalError(int code) {
  code &= 0x0F;
  if (code <= 12) return MapSystemError(19 + code);
  return ErrorNumber::kInternalError;
}

ErrorNumber MapCriticalError(CriticalErrorCode code) {
  return MapCriticalError(static_cast<int>(code));
}

// Each case either returns at once or sets `code` and breaks to the shared mapping at the end;
// `code` starts without a value, so a new case must do one or the other.
ErrorNumber ErrorNumberForErrno(int err, Transfer transfer) {
  SystemErrorCode code;
  switch (err) {
    case EROFS:
      return MapCriticalError(CriticalErrorCode::kWriteProtected);
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return MapCriticalError(CriticalErrorCode::kDriveNotReady);
    case EIO:
      // Write fault 10 and read fault 11 become table positions 29 and 30, which both hold
      // kDiskMediaError, so the transfer does not change the number as the table stands.
      return MapCriticalError(transfer == Transfer::kRead
                                  ? CriticalErrorCode::kReadFault
                                  : CriticalErrorCode::kWriteFault);
    // A full disk, an exhausted quota and a file-size limit skip the DOS codes and give their
    // error number directly.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ErrorNumber::kDiskFull;
    case ENOENT:
      code = SystemErrorCode::kFileNotFound;
      break;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      code = SystemErrorCode::kPathNotFound;
      break;
    case EACCES:
    case EPERM:
    case EISDIR:
      code = SystemErrorCode::kAccessDenied;
      break;
    case EMFILE:
    case ENFILE:
      code = SystemErrorCode::kNoHandleLeft;
      break;
    case ENOMEM:
      code = SystemErrorCode::kInsufficientMemory;
      break;
    case EBUSY:
    case ETXTBSY:
      code = SystemErrorCode::kSharingViolation;
      break;
    case EXDEV:
      code = SystemErrorCode::kNotSameDevice;
      break;
    case EAGAIN:
      code = SystemErrorCode::kLockViolation;
      break;
    default:
      code = SystemErrorCode::kOther;
      break;
  }
  return MapSystemError(code);
}

// A refusal is settled first; only a failure with Refusal::kNone goes on to be judged by its errno
// and call.
ErrorNumber ErrorNumberFor(Failure failure) {
  switch (failure.refusal()) {
    case Refusal::kNone:
      break;
    case Refusal::kEmptyName:
    case Refusal::kWildcard:
    case Refusal::kNameTooLong:
      return ErrorNumber::kBadFileName;
    case Refusal::kDriveLetter:
      return MapSystemError(SystemErrorCode::kInvalidDrive);
    case Refusal::kLocked:
      return MapSystemError(SystemErrorCode::kLockViolation);
    // Any refusal not named above lands here and gives 75, so a newly added one does too until it
    // gets a case.
    default:
      return MapSystemError(SystemErrorCode::kAccessDenied);
  }
  const int err = failure.err();
  // This has to come before ErrorNumberForErrno, which knows nothing of the call and takes ENOENT
  // as a missing file (53).
  if (err == ENOENT && MissingIsDirectory(failure.call())) {
    return MapSystemError(SystemErrorCode::kPathNotFound);
  }
  return ErrorNumberForErrno(
      err, IsWriting(failure.call()) ? Transfer::kWrite : Transfer::kRead);
}

}  // namespace ziri
