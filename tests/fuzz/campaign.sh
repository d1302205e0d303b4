#!/usr/bin/env bash
# A fuzzing campaign over the fuzz targets: each runs for the given seconds (default 300), at
# most the given number at once (default 4; each is two processes, the fuzzer and its worker),
# starting from its committed corpus and adding what it finds to
# build/fuzz/campaign/<target>/corpus. A fault found does not end the target's run: the input is
# kept beside the corpus as crash-*, leak-*, timeout-* or oom-*, and the search goes on. The
# last lines of each target's log give its executions and coverage.
#
#   bash tests/fuzz/campaign.sh [seconds] [parallel] [target...]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-300}
parallel=${2:-4}
shift $(( $# > 2 ? 2 : $# ))

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
fuzz_dir=build/fuzz/tests/fuzz
targets=("$@")
if ((${#targets[@]} == 0)); then
  for corpus in tests/fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi

run_one() {
  local target=$1 out=build/fuzz/campaign/$1
  mkdir -p "$out/corpus" "$out/tmp"
  # The targets that read files make them below TMPDIR; HOME is the campaign's own too.
  TMPDIR=$PWD/$out/tmp HOME=$PWD/$out/tmp VOLMERA_SUBST= \
    "$fuzz_dir/fuzz_$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1536 -artifact_prefix="$out/" \
      "$out/corpus" "tests/fuzz/corpus/$target" >"$out/log" 2>&1 || true
  echo "$target: $(grep -E '^#[0-9]+: cov:' "$out/log" | tail -1)"
  ls "$out" | grep -E '^(crash|leak|timeout|oom)-' | sed "s|^|  found: $out/|" || true
}

running=0
for target in "${targets[@]}"; do
  run_one "$target" &
  running=$((running + 1))
  if ((running >= parallel)); then
    wait -n
    running=$((running - 1))
  fi
done
wait
