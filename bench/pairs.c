/* Wall time of two commands, run alternately so that both see the same
 * machine: A, B, A, B, ... Prints the median time of each and the median of
 * the per-pair ratios B/A. Each command runs in its own working directory.
 * Usage: pairs N -- DIR_A A ARGS... -- DIR_B B ARGS... */
#define _GNU_SOURCE
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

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
  char** a = argv + 3;
  char** b = a;
  while (*b && strcmp(*b, "--") != 0) ++b;
  if (!*b) return 2;
  *b++ = NULL;
  double* ta = malloc(n * sizeof *ta);
  double* tb = malloc(n * sizeof *tb);
  double* ratio = malloc(n * sizeof *ratio);
  for (int i = 0; i < 20; ++i) run(a), run(b); /* Warm the caches. */
  for (int i = 0; i < n; ++i) {
    ta[i] = run(a);
    tb[i] = run(b);
    ratio[i] = tb[i] / ta[i];
  }
  printf("%.1f %.1f %.3f\n", median(ta, n), median(tb, n), median(ratio, n));
  return 0;
}
