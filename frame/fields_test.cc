// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_capture.h"

namespace ziri {
namespace {

// The blank alone separates; tab, CR, LF and Ctrl-Z stay inside a field. With limit 1, the row
// holding them keeps everything up to its blank and drops "e" whole.
TEST(SplitFieldsTest, CutsOnBlanksUpToTheLimit) {
  struct {
    std::string source;
    std::int16_t limit;
    std::vector<std::string> expected;  // Elements 1 to limit.
  } cases[] = {
      {"", 4, {"", "", "", ""}},
      {"     ", 4, {"", "", "", ""}},
      {"  a   b  ", 4, {"a", "b", "", ""}},
      {"a b c d e f", 4, {"a", "b", "c", "d"}},
      {"a b c d   ", 4, {"a", "b", "c", "d"}},
      {"a\tb", 4, {"a\tb", "", "", ""}},
      {"MiXed CaSe", 4, {"MiXed", "CaSe", "", ""}},
      {"x", 4, {"x", "", "", ""}},
      {"a\rb\nc\x1A"
       "d e",
       1,
       {"a\rb\nc\x1A"
        "d"}},
      {"x 9600 y 7 / extra", 5, {"x", "9600", "y", "7", "/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    FieldArray fields = MakeFieldArray(c.limit, Location::kImSplitHandoff);
    // Starts at -1, which no split yields, so a count left unset shows even in the rows without
    // fields.
    std::int16_t count = -1;
    SplitFields(c.source, fields, c.limit, count, " ",
                Location::kImSplitHandoff);
    ASSERT_EQ(fields.size(), static_cast<std::size_t>(c.limit) + 1);
    EXPECT_EQ(fields[0], "") << "element 0 is never written";
    std::int16_t filled = 0;
    for (std::int16_t i = 1; i <= c.limit; ++i) {
      if (i - 1 < static_cast<int>(c.expected.size())) {
        EXPECT_EQ(fields[i], c.expected[i - 1]) << "field " << i;
      }
      if (!fields[i].empty()) filled = i;
    }
    // The array began empty and a field begun holds at least one byte, so the last filled index
    // equals the count: "  a   b  " fills elements 1 and 2 and counts 2.
    EXPECT_EQ(count, filled);
  }
}

TEST(SplitFieldsTest, KeepsNulBytesInsideAField) {
  // The explicit length 5 carries the NUL along; built from the literal alone, the string would
  // end after "a".
  const std::string source("a\0b c", 5);
  FieldArray fields = MakeFieldArray(4, Location::kImSplitHandoff);
  std::int16_t count = 0;
  SplitFields(source, fields, 4, count, " ", Location::kImSplitHandoff);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(fields[1], std::string("a\0b", 3));
  EXPECT_EQ(fields[2], "c");
}

// A reused array keeps its old text in front of the new, while the count still restarts from 0.
TEST(SplitFieldsTest, AppendsToWhatTheArrayHolds) {
  FieldArray fields = MakeFieldArray(2, Location::kImSplitHandoff);
  fields[1] = "old";
  std::int16_t count = 0;
  SplitFields("new more", fields, 2, count, " ", Location::kImSplitHandoff);
  EXPECT_EQ(fields[1], "oldnew");
  EXPECT_EQ(fields[2], "more");
}

TEST(SplitFieldsTest, AFieldPastTheTextLimitIsError15) {
  FieldArray fields = MakeFieldArray(1, Location::kImSplitHandoff);
  // This one byte plus the kMaxTextLength bytes of the source make the field one too long, though
  // the source alone would fit.
  fields[1].push_back('x');
  std::int16_t count = 0;
  Text source(kMaxTextLength, 'a');
  auto outcome = testing::CaptureRun([&] {
    SplitFields(source, fields, 1, count, " ", Location::kFdswSplitHandoff);
  });
  EXPECT_EQ(outcome.status, 15);
  EXPECT_EQ(outcome.console,
            testing::Report(15, 405,
                            "FDSW: splitting the hand-off line into fields: "
                            "longer than 32,750 bytes"));
}

}  // namespace
}  // namespace ziri
