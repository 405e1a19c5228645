#include "frame/system_errors.h"

#include <cerrno>
#include <cstdint>

namespace ziri {
namespace {

constexpr std::uint8_t kSystemErrorTable[32] = {
    51, 75,  53,  76, 67, 75, 51, 241,  //  0 to  7
    7,  241, 241, 51, 51, 51, 68, 68,   //  8 to 15
    75, 74,  53,  70, 68, 71, 51, 72,   // 16 to 23
    51, 72,  72,  72, 27, 72, 72, 57,   // 24 to 31
};

}  // namespace

ErrorNumber MapSystemError(int code) {
  if (code >= 0 && code < 32) return ErrorNumber{kSystemErrorTable[code]};
  if (code == 32 || code == 33) return ErrorNumber::kPermissionDenied;
  return ErrorNumber::kPathFileAccessError;
}

ErrorNumber MapCriticalError(int code) {
  code &= 0x0F;
  if (code <= 12) return MapSystemError(19 + code);
  return ErrorNumber::kInternalError;
}

ErrorNumber ErrorNumberForErrno(int err, Transfer transfer) {
  SystemErrorCode code;
  switch (err) {
    case EROFS:
      return MapCriticalError(
          static_cast<int>(CriticalErrorCode::kWriteProtected));
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return MapCriticalError(
          static_cast<int>(CriticalErrorCode::kDriveNotReady));
    case EIO:
      return MapCriticalError(static_cast<int>(
          transfer == Transfer::kRead ? CriticalErrorCode::kReadFault
                                      : CriticalErrorCode::kWriteFault));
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
  return MapSystemError(static_cast<int>(code));
}

}  // namespace ziri
