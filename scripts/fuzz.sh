#!/usr/bin/env bash
# Runs every libFuzzer program of a sanitizer build (BUILD/fuzz/libfuzzer/fuzz_*) for SECONDS, JOBS
# at a time, each from its seeds in tests/fuzz/seeds, the large seeds the build generates and the
# inputs of its past findings in tests/fuzz/regressions, and fails when any of them found something.
# Every harness runs, whatever the others found.
# Every run is bounded as a whole: libFuzzer's own limit does not cut short its first pass over the
# corpus, which grows from run to run, so `timeout` interrupts a run still going GRACE seconds past
# its time (it found nothing, and passes); one that ignores the interrupt is killed 10 s later and
# fails. Each input may take 10 s and 2 GB.
# What a run finds (crash-*, leak-*, timeout-*, oom-*) goes into BUILD/fuzz-artifacts/NAME/, and is
# printed in base64 beside the sanitizer's report, so a log is enough to keep it; the inputs that
# widened the coverage go into BUILD/fuzz-corpus/NAME/, where the next run starts from them too.
# usage: scripts/fuzz.sh BUILD SECONDS GRACE JOBS
set -uo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 BUILD SECONDS GRACE JOBS" >&2
  exit 2
fi
build=$1 seconds=$2 grace=$3 jobs=$4
src=$(cd "$(dirname "$0")/.." && pwd)
programs=("$build"/fuzz/libfuzzer/fuzz_*)
if [ ! -x "${programs[0]}" ]; then
  echo "fuzz: no libFuzzer programs in $build/fuzz/libfuzzer" >&2
  exit 1
fi
# Font lookups leave fontconfig's cache allocated at exit, as the tests' suppressions say. Clang
# 14's leak checker can crash in its own scan at exit (in a harness that found nothing) unless the
# address sanitizer leaves __tls_get_addr alone. Undefined behaviour ends the run as a finding.
export ASAN_OPTIONS=intercept_tls_get_addr=0 LSAN_OPTIONS=suppressions=$src/tests/lsan.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
logs=$build/fuzz-logs
mkdir -p "$logs"
limit=$((seconds + grace))

# run PROGRAM: one harness's run, its output into its log; exits as the run did.
run() {
  local program=$1 n
  n=$(basename "$program")
  local corpus=$build/fuzz-corpus/$n artifacts=$build/fuzz-artifacts/$n
  mkdir -p "$corpus" "$artifacts"
  local seeds=("$src/tests/fuzz/seeds/$n")
  [ -d "$build/fuzz-inputs/seeds/$n" ] && seeds+=("$build/fuzz-inputs/seeds/$n")
  [ -d "$src/tests/fuzz/regressions/$n" ] && seeds+=("$src/tests/fuzz/regressions/$n")
  touch "$logs/$n.start"
  exec timeout -s INT -k 10 "$limit" "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" >"$logs/$n.log" 2>&1
}

# report PROGRAM STATUS: prints how the harness's run ended; a finding with the sanitizer's report
# and every input the run kept, in base64. Returns 1 for a finding.
report() {
  local n status=$2
  n=$(basename "$1")
  local log=$logs/$n.log
  if [ "$status" = 0 ] || [ "$status" = 124 ]; then
    local done
    done=$(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" | tail -n 1)
    [ "$status" = 124 ] && done="interrupted after $limit s"
    echo "== $n passed: ${done:-ended}, $(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*' "$log" | tail -n 1)"
    return 0
  fi
  echo "== $n FAILED (exit $status); its log is $log, from the report on:"
  # The report starts at the sanitizer's or libFuzzer's first error line.
  local from
  from=$(grep -n -m 1 -E '^==[0-9]+==ERROR|runtime error:|ERROR: libFuzzer|^==[0-9]+== ?ERROR' "$log" | cut -d: -f1)
  if [ -n "$from" ]; then
    tail -n "+$from" "$log"
  else
    tail -n 60 "$log"
  fi
  local found=0 file
  while IFS= read -r file; do
    found=1
    echo "== $n: input $file ($(stat -c %s "$file") bytes), in base64:"
    base64 "$file"
    echo "== end of $(basename "$file"); to replay it: base64 -d > $(basename "$file"), then" \
      "build/fuzz/$n $(basename "$file") (the plain build) or $build/fuzz/$n $(basename "$file");" \
      "once mended, it belongs in tests/fuzz/regressions/$n/"
  done < <(find "$build/fuzz-artifacts/$n" -type f -newer "$logs/$n.start" | sort)
  [ $found = 1 ] || echo "== $n kept no input"
  return 1
}

echo "fuzz: ${#programs[@]} harnesses for $seconds s each, $jobs at a time"
declare -A running=()
failed=()
reported=0
finish() {
  local pid status
  wait -n -p pid "${!running[@]}"
  status=$?
  report "${running[$pid]}" "$status" || failed+=("$(basename "${running[$pid]}")")
  reported=$((reported + 1))
  unset "running[$pid]"
}
for program in "${programs[@]}"; do
  while [ ${#running[@]} -ge "$jobs" ]; do finish; done
  run "$program" &
  running[$!]=$program
done
while [ ${#running[@]} -gt 0 ]; do finish; done

if [ $reported != ${#programs[@]} ]; then
  echo "fuzz: only $reported of ${#programs[@]} harnesses reported how they ended" >&2
  exit 1
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${#failed[@]} of ${#programs[@]} harnesses found something: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: none of ${#programs[@]} harnesses found anything"
