// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Micro-benchmarks of the steps that grow with the input: splitting a line,
// reading a number and reading a line from a file, on a 40-byte and a
// 32,750-byte input.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "frame/fields.h"
#include "frame/number.h"
#include "frame/text_file.h"

namespace ziri {
namespace {

// A hand-off line of `size` bytes whose pass-through field takes the room.
std::string Line(std::size_t size) {
  const std::string head = "CONNECT 14400 60 ";
  const std::string tail = " /ARQ/V42BIS";
  return head + std::string(size - head.size() - tail.size(), 'p') + tail;
}

void BM_SplitFields(benchmark::State& state) {
  const std::string line = Line(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    FieldArray fields = MakeFieldArray(6, Location::kImSplitHandoff);
    std::int16_t count = 0;
    SplitFields(line, fields, 6, count, " ", Location::kImSplitHandoff);
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SplitFields)->Arg(40)->Arg(32750);

void BM_TextToNumber(benchmark::State& state) {
  // A number as long as the input: digits past the 18th only move the point.
  std::string text(static_cast<std::size_t>(state.range(0)), '7');
  text.replace(0, 5, "19200");
  for (auto _ : state) benchmark::DoNotOptimize(TextToNumber(text));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TextToNumber)->Arg(40)->Arg(32750);

void BM_ReadTextLine(benchmark::State& state) {
  char dir[] = "/tmp/ziri-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::string bytes = Line(static_cast<std::size_t>(state.range(0))) + "\r\n";
  std::FILE* f = std::fopen("DOBBS.BAT", "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  for (auto _ : state) {
    OpenForReading(kFileNumber, "dobbs.bat", Location::kImHandoffOpen);
    benchmark::DoNotOptimize(
        ReadTextLine(kFileNumber, Location::kImHandoffRead));
    CloseTextFile(kFileNumber, Location::kImHandoffClose);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  std::remove("DOBBS.BAT");
  rmdir(dir);
}
BENCHMARK(BM_ReadTextLine)->Arg(40)->Arg(32750);

}  // namespace
}  // namespace ziri

BENCHMARK_MAIN();
