#!/bin/sh
# run-fuzzer.sh <fuzzer> <arguments...>: runs a libFuzzer target with a per-input limit (-timeout) of
# 60 s times TM_TEST_TIME_SCALE (1 when unset; see platform/testing/TimeScale.h), so a loaded machine
# does not pass for a hang, while a real hang still ends with libFuzzer's report and its input.
fuzzer=$1
shift
seconds=$(awk -v scale="${TM_TEST_TIME_SCALE:-1}" 'BEGIN {
  if (scale !~ /^[0-9]+(\.[0-9]*)?$/ || scale < 1) scale = 1
  if (scale > 100) scale = 100
  s = 60 * scale
  printf "%d", (s == int(s)) ? s : int(s) + 1
}')
exec "$fuzzer" -timeout="$seconds" "$@"
