/* SPDX-FileCopyrightText: 2026 the ziri developers */
/* SPDX-License-Identifier: MIT */

/* Wall time of several commands, run in turn so that all of them see the
 * same machine: A, B, C, A, B, C, ... Prints the median time of each, in
 * microseconds, on one line. Each command runs in its own working directory.
 * Usage: pairs N -- DIR_A A ARGS... -- DIR_B B ARGS... [-- DIR_C C ...] */
#define _GNU_SOURCE
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

enum { kMaxCommands = 8, kWarmRounds = 20 };

static double run(char** argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, argv[0]);
  ++argv;
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, NULL, argv, environ) != 0) exit(2);
  posix_spawn_file_actions_destroy(&actions);
  int status;
  waitpid(pid, &status, 0);
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "%s failed\n", argv[0]);
    exit(1);
  }
  return (end.tv_sec - start.tv_sec) * 1e6 +
         (end.tv_nsec - start.tv_nsec) / 1e3;
}

static int compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double median(double* v, int n) {
  qsort(v, n, sizeof *v, compare);
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char** argv) {
  if (argc < 6 || strcmp(argv[2], "--") != 0) return 2;
  int n = atoi(argv[1]);
  if (n < 1) return 2;
  /* Split the rest at each "--" into the commands. */
  char** commands[kMaxCommands];
  int count = 0;
  for (char** arg = argv + 2; *arg;) {
    *arg++ = NULL;
    if (count == kMaxCommands || !*arg) return 2;
    commands[count++] = arg;
    while (*arg && strcmp(*arg, "--") != 0) ++arg;
  }
  double* times[kMaxCommands];
  for (int c = 0; c < count; ++c) times[c] = malloc(n * sizeof *times[c]);
  for (int i = 0; i < kWarmRounds; ++i) {
    for (int c = 0; c < count; ++c) run(commands[c]);
  }
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < count; ++c) times[c][i] = run(commands[c]);
  }
  for (int c = 0; c < count; ++c) {
    printf(c ? " %.1f" : "%.1f", median(times[c], n));
  }
  printf("\n");
  return 0;
}
