// SPDX-FileCopyrightText: 2027 the ziri developers
// SPDX-License-Identifier: MIT

// What a call below the program's operations gives back when it makes
// something the caller then owns: either that (a descriptor, say) or the
// failure, never both. A failure after the thing was made releases it
// here, so no caller can be left holding half of a result.
#ifndef ZIRI_SAFEFILE_RESULT_H_
#define ZIRI_SAFEFILE_RESULT_H_

#include <utility>

#include "safefile/failure.h"

namespace ziri {

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}   // NOLINT: implicit.
  Result(Failure failure) : failure_(failure) {}  // NOLINT: implicit.

  // No failure: value() holds what was made.
  bool ok() const { return !failure_; }
  Failure failure() const { return failure_; }
  T& value() { return value_; }
  // What was made, moved out to its new owner.
  T Take() { return std::move(value_); }

 private:
  T value_{};
  Failure failure_;
};

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_RESULT_H_
