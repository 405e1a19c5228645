// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// ZIRI_ADDRESS_SANITIZER is 1 in a build under AddressSanitizer (GCC says
// so with __SANITIZE_ADDRESS__, clang with __has_feature), else 0; only
// then is the sanitizer's interface included. What depends on it compiles
// to nothing in any other build.
#ifndef ZIRI_HOST_ADDRESS_SANITIZER_H_
#define ZIRI_HOST_ADDRESS_SANITIZER_H_

#if defined(__SANITIZE_ADDRESS__)
#define ZIRI_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZIRI_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef ZIRI_ADDRESS_SANITIZER
#define ZIRI_ADDRESS_SANITIZER 0
#endif

#if ZIRI_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

#endif  // ZIRI_HOST_ADDRESS_SANITIZER_H_
