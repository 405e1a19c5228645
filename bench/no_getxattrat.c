/* SPDX-FileCopyrightText: 2027 the ziri developers
 * SPDX-License-Identifier: MIT
 *
 * Runs a command as on a kernel before getxattrat (Linux 6.13): a seccomp
 * filter answers that call ENOSYS, every other call goes through.
 * Usage: no_getxattrat COMMAND [ARGUMENT...] */
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <unistd.h>

#define GETXATTRAT 464 /* The same on every architecture of the shared table. */

int main(int argc, char **argv) {
  if (argc < 2) {
    fputs("usage: no_getxattrat COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, GETXATTRAT, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    perror("no_getxattrat: seccomp");
    return 1;
  }
  execv(argv[1], argv + 1);
  perror("no_getxattrat: exec");
  return 127;
}
