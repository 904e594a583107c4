#!/usr/bin/env bash
# Times CI on the smallest machine: runs .ci/run on a fresh clone of this work tree's commit, in a
# folder beside the work tree, pinned to two cores (taskset -c 0,1):
#   warm  with the compiler cache that this work tree's own `make test` and `make asan` left (the
#         work tree's build/ and build-asan/ are brought up to date first, untimed, so the cache
#         holds this commit), and with the LibreOffice conversions the machine's test runs kept
#         (tests/libreoffice/soffice);
#   cold  with an empty compiler cache and an empty store of conversions of its own (a temporary
#         CCACHE_DIR and MORVAINE_LIBREOFFICE_CACHE; the real ones are untouched).
# Prints both times, each stage's time and the cache's hits (from .ci/run), and the CPU time.
# usage: scripts/ci-time.sh [--warm-only | --cold-only] [--cores LIST] [--keep]
# The clone reads the sample corpus from MORVAINE_CORPUS_DIR, else from the folder the work tree's
# build uses, else from shared/corpus beside the work tree.
set -euo pipefail

runs=(warm cold)
cores=0,1
keep=false
while [ $# -gt 0 ]; do
  case "$1" in
  --warm-only) runs=(warm) ;;
  --cold-only) runs=(cold) ;;
  --cores) cores=$2; shift ;;
  --keep) keep=true ;;
  *) echo "usage: $0 [--warm-only | --cold-only] [--cores LIST] [--keep]" >&2; exit 2 ;;
  esac
  shift
done

tree=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$tree" rev-parse HEAD)
if [ -n "$(git -C "$tree" status --porcelain --untracked-files=no)" ]; then
  echo "ci-time: the work tree has uncommitted changes; timing its last commit $commit" >&2
fi
corpus="${MORVAINE_CORPUS_DIR:-}"
if [ -z "$corpus" ] && [ -f "$tree/build/CMakeCache.txt" ]; then
  corpus=$(sed -n 's/^MORVAINE_CORPUS_DIR:[A-Z]*=//p' "$tree/build/CMakeCache.txt")
fi
[ -n "$corpus" ] || corpus="$(dirname "$tree")/shared/corpus"
if [ ! -d "$corpus" ]; then
  echo "ci-time: no sample corpus at $corpus; set MORVAINE_CORPUS_DIR" >&2
  exit 1
fi
export MORVAINE_CORPUS_DIR="$corpus"

# run NAME: clones the commit beside the work tree and runs CI there, pinned to the cores.
declare -A took
run() {
  local name=$1 clone
  clone="$(dirname "$tree")/$(basename "$tree")-ci-time-$name"
  rm -rf "$clone"
  git clone --quiet --no-checkout "$tree" "$clone"
  git -C "$clone" checkout --quiet --detach "$commit"
  echo "== $name run in $clone, cores $cores"
  local start=$SECONDS status=0
  ( cd "$clone" && CI=true /usr/bin/time -f "ci-time: $name CPU time %U s user, %S s system" \
      taskset -c "$cores" bash .ci/run ) || status=$?
  took[$name]=$((SECONDS - start))
  echo "ci-time: $name run took ${took[$name]} s (exit status $status)"
  $keep || rm -rf "$clone"
  return $status
}

status=0
for r in "${runs[@]}"; do
  if [ "$r" = warm ]; then
    echo "== bringing the work tree's builds up to date (untimed)"
    make -C "$tree" test-build asan-build >/dev/null
    run warm || status=1
  else
    cache=$(mktemp -d)
    conversions=$(mktemp -d)
    CCACHE_DIR="$cache" MORVAINE_LIBREOFFICE_CACHE="$conversions" run cold || status=1
    rm -rf "$cache" "$conversions"
  fi
done
echo
for r in "${runs[@]}"; do
  printf 'ci-time: %s, %s cores: %d s (%d min)\n' "$r" "$cores" "${took[$r]}" $(((took[$r] + 59) / 60))
done
exit $status
