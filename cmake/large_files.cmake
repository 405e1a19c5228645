# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT

# 64-bit file offsets and times on every target. A 32-bit glibc system
# (armhf) gives stat, lseek and the rest a 32-bit off_t unless told, and a
# hand-off file of 2 GiB or more then fails with EOVERFLOW; _TIME_BITS=64
# (glibc 2.34 on, which asks for _FILE_OFFSET_BITS=64 with it) makes time_t
# 64 bits there too. A 64-bit target has both already: neither changes it,
# and an older C library ignores _TIME_BITS. Every unit, GoogleTest's built
# from its sources too, sees one off_t and one time_t.
add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)
