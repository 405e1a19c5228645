// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/system_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace ziri {
namespace {

// Lets the tests compare with plain error numbers, so the expected values do not lean on the
// enumerators' names.
int Number(ErrorNumber e) { return static_cast<int>(e); }

// The list is indexed by code and has 34 entries: the 32 of the table, then codes 32 and 33, which
// are mapped outside it. The second loop starts at 34, the first code that gets the fallback.
TEST(MapSystemErrorTest, FollowsTheWholeTable) {
  const int kExpected[] = {51, 75, 53, 76, 67, 75, 51, 241, 7,  241, 241, 51,
                           51, 51, 68, 68, 75, 74, 53, 70,  68, 71,  51,  72,
                           51, 72, 72, 72, 27, 72, 72, 57,  70, 70};
  for (int code = 0; code < 34; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Number(MapSystemError(code)), kExpected[code]);
  }
  for (int code : {34, 35, 88, 255, 1000}) {
    EXPECT_EQ(Number(MapSystemError(code)), 75) << code;
  }
}

// The first 13 values repeat entries 19 to 31 of the system error list, and the last three are the
// 51 given beyond them. Adding 0x30 leaves the low four bits alone: 12 becomes 60, is masked back
// to 12, and reaches entry 31, which is 57.
TEST(MapCriticalErrorTest, FollowsTheWholeTable) {
  const int kExpected[16] = {70, 68, 71, 51, 72, 51, 72, 72,
                             72, 27, 72, 72, 57, 51, 51, 51};
  for (int code = 0; code < 16; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Number(MapCriticalError(code)), kExpected[code]);
    // Only the low four bits count.
    EXPECT_EQ(Number(MapCriticalError(code + 0x30)), kExpected[code]);
  }
}

// ENXIO, for one, goes to critical code 2, then system code 21, then 71. EIO is tried with both
// transfers, and EINVAL and EBADF have no case of their own, so they check the default.
TEST(ErrorNumberForErrnoTest, MatchesFailuresByMeaning) {
  struct {
    int err;
    Transfer transfer;
    int expected;
  } cases[] = {
      {ENOENT, Transfer::kRead, 53},       {ENOTDIR, Transfer::kRead, 76},
      {ENAMETOOLONG, Transfer::kRead, 76}, {ELOOP, Transfer::kWrite, 76},
      {EACCES, Transfer::kRead, 75},       {EPERM, Transfer::kWrite, 75},
      {EISDIR, Transfer::kWrite, 75},      {EMFILE, Transfer::kRead, 67},
      {ENFILE, Transfer::kRead, 67},       {ENOMEM, Transfer::kRead, 7},
      {EBUSY, Transfer::kWrite, 70},       {ETXTBSY, Transfer::kWrite, 70},
      {EAGAIN, Transfer::kWrite, 70},      {EROFS, Transfer::kWrite, 70},
      {ENXIO, Transfer::kRead, 71},        {ENODEV, Transfer::kRead, 71},
      {ENOMEDIUM, Transfer::kRead, 71},    {EIO, Transfer::kRead, 72},
      {EIO, Transfer::kWrite, 72},         {ENOSPC, Transfer::kWrite, 61},
      {EDQUOT, Transfer::kWrite, 61},      {EFBIG, Transfer::kWrite, 61},
      {EXDEV, Transfer::kWrite, 74},       {EINVAL, Transfer::kWrite, 75},
      {EBADF, Transfer::kRead, 75},
  };
  for (const auto& c : cases) {
    // Several rows expect the same number, so the trace tells which errno failed.
    SCOPED_TRACE(c.err);
    EXPECT_EQ(Number(ErrorNumberForErrno(c.err, c.transfer)), c.expected);
  }
}

// A missing entry is a missing directory only on the way to a name and
// where a file is made; every other call found its file gone.
TEST(ErrorNumberForTest, AMissingEntryMeansWhatTheCallLookedFor) {
  struct {
    Call call;
    int expected;
  } cases[] = {
      {Call::kLookup, 76}, {Call::kOpen, 53}, {Call::kCreate, 76},
      {Call::kStatus, 53}, {Call::kRead, 53}, {Call::kClose, 53},
      {Call::kWrite, 53},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    EXPECT_EQ(Number(ErrorNumberFor(Failure::OfErrno(ENOENT, c.call))),
              c.expected);
    // EACCES is the counterpart: the call decides what ENOENT means, but a denied access stays 75
    // for each call listed.
    EXPECT_EQ(Number(ErrorNumberFor(Failure::OfErrno(EACCES, c.call))), 75);
  }
}

}  // namespace
}  // namespace ziri
