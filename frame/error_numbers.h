// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The error numbers that an error stop shows and ends the process with.
#ifndef ZIRI_FRAME_ERROR_NUMBERS_H_
#define ZIRI_FRAME_ERROR_NUMBERS_H_

#include <cstdint>

namespace ziri {

enum class ErrorNumber : std::uint8_t {
  kOutOfMemory = 7,
  kStringTooLong = 15,
  kOutOfPaper = 27,
  kInternalError = 51,
  kBadFileNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kRenameAcrossDisks = 74,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  kSystemMemoryError = 241,
  kDeviceNotSupported = 244,
};

}  // namespace ziri

#endif  // ZIRI_FRAME_ERROR_NUMBERS_H_
