# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT

# The newest (top) entry of a Debian changelog: its version and its date as
# seconds since 1970, the value that dpkg-parsechangelog -STimestamp gives
# and dpkg-buildpackage exports as SOURCE_DATE_EPOCH. CMake reads it itself,
# so the date is the same with or without git and dpkg.
#
# Included, it defines ziri_changelog_top(FILE VERSION_VAR TIMESTAMP_VAR).
# Run as a script, cmake -DZIRI_CHANGELOG=FILE -P packaging/changelog.cmake
# prints "VERSION TIMESTAMP".

# Days from 1970-01-01 to the civil date YEAR-MONTH-DAY (proleptic
# Gregorian, YEAR from 1 on): March is taken as the first month, so that
# February's 28 or 29 days come last in a year.
function(ziri_days_from_civil year month day out)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 \
- ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

function(ziri_changelog_top file version_var timestamp_var)
  file(STRINGS "${file}" heading LIMIT_COUNT 1)
  if(NOT heading MATCHES "^[a-z0-9][a-z0-9+.-]* \\(([^)]+)\\) ")
    message(FATAL_ERROR "${file} begins with '${heading}', not "
                        "'PACKAGE (VERSION) DISTRIBUTIONS; urgency=...'")
  endif()
  set(version ${CMAKE_MATCH_1})
  # The entry's trailer: " -- NAME <ADDRESS>  Sun, 20 Dec 2026 02:02:47 +0000"
  file(STRINGS "${file}" trailer REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" trailer "${trailer}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  if(NOT trailer MATCHES "^([A-Z][a-z][a-z], )?([0-9]?[0-9]) ([A-Z][a-z][a-z]) \
([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-][0-9][0-9][0-9][0-9])$")
    message(FATAL_ERROR "${file}: the top entry has no trailer line with a "
                        "date as ' -- NAME <ADDRESS>  Sun, 20 Dec 2026 "
                        "02:02:47 +0000' (found '${trailer}')")
  endif()
  set(day ${CMAKE_MATCH_2})
  list(FIND months ${CMAKE_MATCH_3} month)
  set(year ${CMAKE_MATCH_4})
  set(clock ${CMAKE_MATCH_5} ${CMAKE_MATCH_6} ${CMAKE_MATCH_7})
  string(SUBSTRING ${CMAKE_MATCH_8} 0 1 sign)
  string(SUBSTRING ${CMAKE_MATCH_8} 1 2 offset_hours)
  string(SUBSTRING ${CMAKE_MATCH_8} 3 2 offset_minutes)
  set(offset ${offset_hours} ${offset_minutes})
  if(month LESS 0)
    message(FATAL_ERROR "${file}: '${trailer}' names no month")
  endif()
  math(EXPR month "${month} + 1")
  # Leading zeros are taken as decimal: CMake's math reads no octal.
  foreach(name day year)
    string(REGEX REPLACE "^0+([0-9])" "\\1" ${name} "${${name}}")
  endforeach()
  foreach(name clock offset)
    set(values)
    foreach(value IN LISTS ${name})
      string(REGEX REPLACE "^0([0-9])" "\\1" value "${value}")
      list(APPEND values ${value})
    endforeach()
    set(${name} ${values})
  endforeach()
  list(GET clock 0 hour)
  list(GET clock 1 minute)
  list(GET clock 2 second)
  list(GET offset 0 offset_hours)
  list(GET offset 1 offset_minutes)
  ziri_days_from_civil(${year} ${month} ${day} days)
  math(EXPR timestamp "${days} * 86400 + ${hour} * 3600 + ${minute} * 60 \
+ ${second} - (${sign}1) * (${offset_hours} * 3600 + ${offset_minutes} * 60)")
  set(${version_var} ${version} PARENT_SCOPE)
  set(${timestamp_var} ${timestamp} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED ZIRI_CHANGELOG)
  ziri_changelog_top("${ZIRI_CHANGELOG}" version timestamp)
  message(NOTICE "${version} ${timestamp}")
endif()
