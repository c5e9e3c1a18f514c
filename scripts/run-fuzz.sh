#!/usr/bin/env bash
# The fuzz stage: builds the fuzz tree (fuzz/, clang-14, libFuzzer + ASan + UBSan) and runs
# its targets.
#
#   scripts/run-fuzz.sh check [BUILD_DIR]   replays every target's corpus, then a short
#                                           fixed-seed run per target (make test, CI)
#   scripts/run-fuzz.sh fuzz [BUILD_DIR]    each target for FUZZ_SECONDS (default 60)
#
# A crash, leak, hang or broken invariant fails the stage. New inputs go to a working
# copy of the corpus in the build folder, never into fuzz/corpus/; what a run found is
# kept in BUILD_DIR/artifacts/<target>/.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
MODE="${1:-check}"
BUILD="${2:-$ROOT/build-fuzz}"
JOBS="${JOBS:-$(nproc)}"
FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
# Executions of the fixed-seed run per target; the slow file readers get fewer, and the push
# hub (a signed-in session per input) fewer still, so the whole check stays within a few
# minutes on 2 cores.
SHORT_RUNS="${SHORT_RUNS:-20000}"
SHORT_RUNS_SLOW="${SHORT_RUNS_SLOW:-2000}"
SLOW_TARGETS=" preferences_file settings_file "
SHORT_RUNS_SESSION="${SHORT_RUNS_SESSION:-500}"
SESSION_TARGETS=" push_hub "
# A single input that takes longer than this is a hang.
TIMEOUT_SECONDS=10

export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Leaks fail the run; a broken invariant aborts with its own line.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

mkdir -p "$BUILD"
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT/fuzz" -B "$BUILD" -G Ninja > "$BUILD/configure.log" 2>&1 ||
    { cat "$BUILD/configure.log"; exit 1; }
fi
ninja -C "$BUILD" -j "$JOBS" > "$BUILD/build.log" 2>&1 || { cat "$BUILD/build.log"; exit 1; }

mapfile -t TARGETS < "$BUILD/targets.txt"
failed=()
start=$(date +%s)

dictOf() {
  local dict="$ROOT/fuzz/dict/$1.dict"
  [ -f "$dict" ] && echo "-dict=$dict"
  return 0
}

# Every input of the corpus once; a crash on any of them fails.
replay() {
  local t="$1"
  "$BUILD/fuzz_$t" -timeout="$TIMEOUT_SECONDS" "$ROOT/fuzz/corpus/$t"/* \
    > "$BUILD/logs/$t.replay.log" 2>&1
}

# libFuzzer on a working copy of the corpus: a fresh one for the fixed-seed check, so that
# it runs the same way every time; a lasting one for fuzz runs, which build on each other.
fuzzRun() {
  local t="$1"
  shift
  local work="$BUILD/work/$t"
  if [ "$MODE" = check ]; then
    work="$BUILD/check-work/$t"
    rm -rf "$work"
  fi
  mkdir -p "$work" "$BUILD/artifacts/$t"
  cp -n "$ROOT/fuzz/corpus/$t"/* "$work"/ 2>/dev/null || true
  # shellcheck disable=SC2046
  "$BUILD/fuzz_$t" "$work" $(dictOf "$t") -timeout="$TIMEOUT_SECONDS" -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$t/" "$@" \
    > "$BUILD/logs/$t.$MODE.log" 2>&1
}

executions() {
  grep -o 'stat::number_of_executed_units: *[0-9]*' "$1" | grep -o '[0-9]*$' || echo "?"
}

# One target's run; prints its line and fails when the target failed.
runTarget() {
  local t="$1"
  case "$MODE" in
    check)
      if ! replay "$t"; then
        echo "fuzz: $t crashes on its corpus (see $BUILD/logs/$t.replay.log)"
        return 1
      fi
      local runs="$SHORT_RUNS"
      [[ "$SLOW_TARGETS" == *" $t "* ]] && runs="$SHORT_RUNS_SLOW"
      [[ "$SESSION_TARGETS" == *" $t "* ]] && runs="$SHORT_RUNS_SESSION"
      if fuzzRun "$t" -seed=1 -runs="$runs"; then
        echo "fuzz: $t ok (corpus $(ls "$ROOT/fuzz/corpus/$t" | wc -l) inputs," \
          "$(executions "$BUILD/logs/$t.check.log") executions)"
      else
        echo "fuzz: $t failed (see $BUILD/logs/$t.check.log, $BUILD/artifacts/$t/)"
        return 1
      fi
      ;;
    fuzz)
      if fuzzRun "$t" -max_total_time="$FUZZ_SECONDS"; then
        echo "fuzz: $t ok ($(executions "$BUILD/logs/$t.fuzz.log") executions in" \
          "${FUZZ_SECONDS}s)"
      else
        echo "fuzz: $t failed (see $BUILD/logs/$t.fuzz.log, $BUILD/artifacts/$t/)"
        return 1
      fi
      ;;
  esac
}

case "$MODE" in
  check | fuzz) ;;
  *)
    echo "usage: $0 check|fuzz [BUILD_DIR]" >&2
    exit 2
    ;;
esac

# The check's targets are independent fixed-seed runs: up to JOBS at once, each with its
# own result file, read back in target order. Fuzz runs stay one at a time, each with the
# whole machine for its FUZZ_SECONDS.
mkdir -p "$BUILD/logs" "$BUILD/results"
parallel=1
[ "$MODE" = check ] && parallel="$JOBS"
for t in "${TARGETS[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  (if runTarget "$t" > "$BUILD/results/$t.line"; then echo ok; else echo failed; fi \
    > "$BUILD/results/$t.status") &
done
wait
for t in "${TARGETS[@]}"; do
  cat "$BUILD/results/$t.line"
  [ "$(cat "$BUILD/results/$t.status")" = ok ] || failed+=("$t")
done

echo "fuzz: $MODE of ${#TARGETS[@]} targets took $(($(date +%s) - start))s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
