/* SPDX-FileCopyrightText: 2026 the ziri developers */
/* SPDX-License-Identifier: MIT */

/* The floor for the benchmark: the typical job (one mailer kind, rate mode
 * 3) done in C with plain system calls and nothing else. It reads
 * dobbs.bat from the current directory by that exact name and writes
 * OUTDIR/ZIRI.BAT through a temporary file and a rename, as ziri does.
 * Usage: floor OUTDIR KEYWORD RATEMODE */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kMax = 32750 };
static char line[kMax + 2];
static char out[kMax + 256];

static int equals(const char* a, size_t n, const char* b) {
  return strlen(b) == n && memcmp(a, b, n) == 0;
}

/* Whole-number value of the leading digits; enough for the floor's inputs. */
static long value(const char* s, size_t n) {
  long v = 0;
  for (size_t i = 0; i < n && s[i] >= '0' && s[i] <= '9' && v < 1000000; ++i)
    v = v * 10 + (s[i] - '0');
  return v;
}

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  int fd = open("dobbs.bat", O_RDONLY);
  if (fd < 0) return 53;
  ssize_t got = read(fd, line, sizeof line);
  close(fd);
  if (got <= 0) return 62;
  size_t len = 0;
  while (len < (size_t)got && line[len] != '\r' && line[len] != 0x1A) ++len;

  const char* field[7] = {0};
  size_t size[7] = {0};
  int count = 0;
  for (size_t i = 0; i < len;) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    if (count == 6) break;
    size_t start = i;
    while (i < len && line[i] != ' ') ++i;
    ++count;
    field[count] = line + start;
    size[count] = i - start;
  }
  const char* rate = field[2] ? field[2] : "";
  size_t rate_size = size[2];
  if (strcmp(argv[3], "3") == 0) {
    if (equals(rate, rate_size, "7200"))
      rate = "9600";
    else if (equals(rate, rate_size, "12000"))
      rate = "14400";
    else if (equals(rate, rate_size, "16800"))
      rate = "19200";
    else if (value(rate, rate_size) > 19200)
      rate = "38400";
    if (rate != field[2]) rate_size = strlen(rate);
  }
  int plain = (size[5] == 1 && field[5][0] == '/') ||
              equals(field[5] ? field[5] : "", size[5], "/None");

  size_t n = 0;
#define PUT(p, k) (memcpy(out + n, (p), (k)), n += (k))
  PUT("@ECHO OFF\r\nWILDCAT /B ", 22);
  PUT(rate, rate_size);
  PUT(plain ? " " : "MNP ", plain ? 1 : 4);
  if (field[4]) PUT(field[4], size[4]);
  PUT("\r\nREM  ===================================== \r\n", 47);
  PUT("REM    WILDCAT launch batch made by ZIRI   \r\n", 45);
  PUT("REM    ZIRI - mailer hand-off translator   \r\n", 45);
  PUT("REM  ===================================== \r\n", 45);

  char path[4096], temporary[4096];
  size_t dir = strlen(argv[1]);
  if (dir + 32 > sizeof path) return 15;
  memcpy(path, argv[1], dir);
  memcpy(path + dir, "/ZIRI.BAT", 10);
  memcpy(temporary, argv[1], dir);
  memcpy(temporary + dir, "/.floor.tmp", 12);
  fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return 75;
  if (write(fd, out, n) != (ssize_t)n) return 61;
  if (close(fd) != 0 || rename(temporary, path) != 0) return 75;
  return 0;
}
