#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and runs each of them.
#
#   fuzz/run.sh                     every target for 10 minutes
#   fuzz/run.sh --time 60 utf       one target for 60 s
#   fuzz/run.sh --runs 200000       every target for 200000 executions (the test command)
#
# New inputs go to build/fuzz/corpus/<target>, which carries over between runs;
# the seeds in fuzz/corpus/<target> are read, never written. A failing input is
# saved as build/fuzz/artifacts/<target>-crash-* and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time=600)
targets=()
while (($#)); do
  case "$1" in
    --time) limit=(-max_total_time="$2"); shift 2 ;;
    --runs) limit=(-runs="$2"); shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
((${#targets[@]})) || targets=(command_line command_line_quote utf record double depth server_rules)

build=build/fuzz
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" --target "${targets[@]/%/_fuzz}"
mkdir -p "$build/artifacts"

for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  start=$SECONDS
  if ! "$build/${target}_fuzz" "${limit[@]}" -max_len=256 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" \
      "$build/corpus/$target" "fuzz/corpus/$target" >"$build/$target.log" 2>&1; then
    tail -n 40 "$build/$target.log" >&2
    echo "fuzz target $target failed; input saved under $build/artifacts/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log")
  echo "fuzz $target: $runs executions in $((SECONDS - start)) s, no property failed"
done
