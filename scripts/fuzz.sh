#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, AddressSanitizer and UBSan) and runs each for
# MINUTES (default 10), side by side, starting from its seeds in fuzz/corpus/<target>/. The seeds are
# only read: new inputs go to build/fuzz-corpus/<target>/, a crash leaves its input in
# build/fuzz-findings/<target>/, and each run's log is build/fuzz-logs/<target>.log.
#
#   scripts/fuzz.sh [MINUTES] [TARGET...]
#   FUZZ_SECONDS=10 scripts/fuzz.sh      # a short run of every target
#
# FUZZ_TIMEOUT (seconds, default 10) is how long one input may take before it counts as a hang; it is
# wall-clock time, so raise it on a busy machine or under nice.
#
# Prints executions and coverage per target; exits non-zero when a target found a fault.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
minutes="${1:-10}"
shift || true
seconds="${FUZZ_SECONDS:-$((minutes * 60))}"

# FUZZ_NO_BUILD=1 runs what was built before; FUZZ_JOBS sets the build's parallel jobs (default: the processors).
if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  cmake --preset fuzz > /dev/null || exit 2
  cmake --build --preset fuzz -j "${FUZZ_JOBS:-$(nproc)}" || exit 2
fi

bin=build/fuzz/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

mkdir -p build/fuzz-logs
pids=()
for t in "${targets[@]}"; do
  [ -x "$bin/$t" ] || { echo "fuzz: no target $t" >&2; exit 2; }
  mkdir -p "build/fuzz-corpus/$t" "build/fuzz-findings/$t"
  # -rss_limit_mb: the bundle and texture targets allocate what the input announces, within limits.
  "$bin/$t" "build/fuzz-corpus/$t" "fuzz/corpus/$t" \
    -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="build/fuzz-findings/$t/" \
    > "build/fuzz-logs/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if ! wait "${pids[$i]}"; then status=1; fi
  execs=$(grep -E '^stat::number_of_executed_units' "build/fuzz-logs/$t.log" | awk '{print $2}')
  cov=$(grep -E '#[0-9]+.*(DONE|pulse|NEW|REDUCE).*cov:' "build/fuzz-logs/$t.log" | tail -1 | sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+).*/cov \1, features \2/')
  corpus=$(ls "build/fuzz-corpus/$t" | wc -l)
  findings=$(ls "build/fuzz-findings/$t" | wc -l)
  printf '%-22s %12s execs  %-24s %6s new inputs  %s\n' "$t" "${execs:-?}" "${cov:-cov ?}" "$corpus" \
    "$([ "$findings" -eq 0 ] && echo clean || echo "FOUND $findings, see build/fuzz-findings/$t")"
done
exit "$status"
