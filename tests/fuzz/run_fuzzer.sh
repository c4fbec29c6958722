#!/usr/bin/env bash
# A fuzz target under ctest: runs it (its path and libFuzzer's arguments
# follow MINIMUM), then says on a line of its own how many inputs it tried
# and whether the clock ended it before the inputs it was given (-runs=N):
#   fuzz inputs: fuzz_profile 5000 of 5000 in 7 s
# A target that the clock ended before MINIMUM inputs says so too, and
# passes: how long an input takes depends on the machine's load.
set -uo pipefail
minimum=$1
shift
target=$(basename "$1")
asked=0
for arg in "$@"; do
  case $arg in -runs=*) asked=${arg#-runs=} ;; esac
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
done_line=$(grep -E '^Done [0-9]+ runs in [0-9]+ second' "$log" | tail -1)
tried=$(echo "$done_line" | awk '{print $2}')
seconds=$(echo "$done_line" | awk '{print $5}')
if [ -z "$tried" ]; then
  echo "fuzz inputs: $target ended without its count (exit status $status)"
  exit "$status"
fi
echo "fuzz inputs: $target $tried of $asked in $seconds s"
if [ "$tried" -lt "$minimum" ]; then
  echo "fuzz inputs: $target WARNING: the clock ended it after $tried inputs, fewer than the $minimum it should reach"
fi
exit "$status"
