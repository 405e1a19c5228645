# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT

# The job as an awk script: reads the first line of the hand-off file and
# writes the launch batch. Variables: outdir, keyword, ratemode, suffix.
BEGIN {
  RS = "\r"
  kw = toupper(keyword)
  file = (kw == "FDML") ? "dobbs" suffix ".bat" : "dobbs.bat"
  if ((getline line < file) <= 0) { print "Error 62" > "/dev/stderr"; exit 62 }
  sub(/\032.*/, "", line)
  limit = (kw == "FDNC") ? 5 : 6
  n = 0
  rest = line
  while (n < limit && match(rest, /[^ ]+/)) {
    f[++n] = substr(rest, RSTART, RLENGTH)
    rest = substr(rest, RSTART + RLENGTH)
  }
  rate = f[2]
  if (ratemode == "3") {
    if (rate == "7200") rate = "9600"
    if (rate == "12000") rate = "14400"
    if (rate == "16800") rate = "19200"
    if (rate + 0 > 19200) rate = "38400"
  }
  if (kw == "IM") plain = (f[5] == "/" || f[5] == "/None")
  else if (kw == "FDNC") plain = (f[5] == "")
  else plain = (f[6] == "/NONE")
  launch = "WILDCAT /B " rate (plain ? " " : "MNP ") f[4]
  frame = "REM  ===================================== "
  tmp = outdir "/ZIRI" suffix ".BAT"
  printf "@ECHO OFF\r\n%s\r\n%s\r\n", launch, frame > tmp
  printf "REM    WILDCAT launch batch made by ZIRI   \r\n" > tmp
  printf "REM    ZIRI - mailer hand-off translator   \r\n%s\r\n", frame > tmp
  close(tmp)
}
