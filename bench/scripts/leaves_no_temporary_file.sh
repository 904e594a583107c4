#!/usr/bin/env bash
# leaves_no_temporary_file.sh BENCH FILTER REQUIRE: runs the benchmarks of BENCH that FILTER selects
# with a temporary folder of their own and fails when anything is left in it afterwards. Exits 77
# (skipped) when the benchmark cannot run for a missing requirement, unless REQUIRE is 1.
set -u
bench=$1 filter=$2 require=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
out=$(TMPDIR=$dir "$bench" --benchmark_filter="$filter" 2>&1)
rc=$?
left=$(ls -A "$dir")
if [ $rc -ne 0 ]; then echo "$out"; echo "the benchmark failed ($rc)"; exit 1; fi
if [ -n "$left" ]; then echo "left behind in the temporary folder: $left"; exit 1; fi
if grep -q "is not installed" <<<"$out"; then
  echo "$out"
  [ "$require" = 1 ] && exit 1
  exit 77
fi
echo "nothing left behind"
