#!/usr/bin/env bash
# Benchmarks penquor, dramsey and vorlith against du, ncdu, gdu and a minimal
# single-threaded C walker on one generated tree. One command does it all:
#   bash bench/run.sh                  300,000 files (10 to 20 minutes, by load)
#   bash bench/run.sh --files 30000    a quick run
# Options:
#   --files N        regular files in the tree (default 300000; folders: N/10)
#   --seed S         generator seed (default 1)
#   --dir PATH       where trees and results go (default /tmp/toolkit-bench)
#   --rounds N       round-robin rounds (default 6)
#   --hf-runs N      hyperfine runs per command (default 5; 0 skips hyperfine)
#   --wine-files N   files in the tree for the Wine figures (default 18000, about
#                    20,000 entries; 0 skips)
#   --wine-before DIR  also time the .exe programs in DIR (an earlier build) under Wine
#   --wine-rounds N  timed rounds under Wine (default 2)
#   --no-strace      skip the system-call counts
#   --strace-all     also count those of vorlith 3 (adds minutes)
#   --no-build       use the programs in build/ as they are
#   --no-install     do not install missing tools
# Exit status: 0 when the benchmark ran (targets missed included), 2 when a tool
# failed or printed a wrong total, 1 when the benchmark itself could not run.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
files=300000 seed=1 dir=/tmp/toolkit-bench rounds=6 hf_runs=5 wine_files=18000
wine_before="" wine_rounds=2
strace=1 build=1 install=1

usage() { awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit "${1:-1}"; }
while (($#)); do
  case "$1" in
    --files) files="${2:?--files needs a value}"; shift ;;
    --seed) seed="${2:?--seed needs a value}"; shift ;;
    --dir) dir="${2:?--dir needs a value}"; shift ;;
    --rounds) rounds="${2:?--rounds needs a value}"; shift ;;
    --hf-runs) hf_runs="${2:?--hf-runs needs a value}"; shift ;;
    --wine-files) wine_files="${2:?--wine-files needs a value}"; shift ;;
    --wine-before) wine_before="${2:?--wine-before needs a value}"; shift ;;
    --wine-rounds) wine_rounds="${2:?--wine-rounds needs a value}"; shift ;;
    --no-strace) strace=0 ;;
    --strace-all) strace=2 ;;
    --no-build) build=0 ;;
    --no-install) install=0 ;;
    -h|--help) usage 0 ;;
    *) echo "run.sh: unknown option $1" >&2; usage ;;
  esac
  shift
done

say() { printf '%s\n' "$*" >&2; }

# --- tools: install whatever is missing from Debian
if ((install)); then
  missing=()
  for pair in hyperfine:hyperfine ncdu:ncdu gdu:gdu strace:strace /usr/bin/time:time \
              cc:gcc python3:python3 wc:coreutils du:coreutils; do
    command -v "${pair%%:*}" >/dev/null 2>&1 || missing+=("${pair#*:}")
  done
  if ((wine_files)) && ! command -v wine >/dev/null 2>&1; then missing+=(wine wine64); fi
  if ((${#missing[@]})); then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    say "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi
for tool in hyperfine ncdu gdu du wc cc python3 /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || { say "run.sh: $tool is missing"; exit 1; }
done
((strace == 0)) || command -v strace >/dev/null 2>&1 || { say "strace missing: skipping system-call counts"; strace=0; }

# --- our programs: build them (incrementally) unless told not to
programs=(penquor dramsey vorlith)
build_preset() {  # preset, then the files it must produce
  local preset="$1"; shift
  (cd "$repo" && cmake --preset "$preset" >/dev/null &&
     { cmake --build --preset "$preset" --target "${programs[@]}" ||
       cmake --build --preset "$preset"; }) >&2 ||
    say "WARNING: the $preset build failed; using whatever is in build/$preset/bin"
}
if ((build)); then
  if command -v cmake >/dev/null 2>&1; then
    build_preset native
    if ((wine_files)); then build_preset windows; fi
  else
    say "WARNING: cmake is missing (bash scripts/setup.sh installs it); not building"
  fi
fi

# --- the limit program and the trees
mkdir -p "$dir"
limit="$dir/limit"
if [ ! -x "$limit" ] || [ "$here/limit.c" -nt "$limit" ]; then
  cc -O2 -Wall -o "$limit" "$here/limit.c"
fi
tree="$dir/tree-s$seed-f$files"
python3 "$here/gentree.py" "$tree" --files "$files" --seed "$seed"
wine_args=()
if ((wine_files)); then
  if command -v wine >/dev/null 2>&1; then
    wine_tree="$dir/tree-s$seed-f$wine_files"
    python3 "$here/gentree.py" "$wine_tree" --files "$wine_files" --seed "$seed"
    wine_args=(--wine-tree "$wine_tree" --wine-bin "$repo/build/windows/bin"
               --wine-rounds "$wine_rounds")
    [ -z "$wine_before" ] || wine_args+=(--wine-before-bin "$wine_before")
  else
    say "wine is missing: skipping the Wine figures"
  fi
fi

work="$dir/results-s$seed-f$files"
extra=()
((strace)) || extra+=(--no-strace)
((strace != 2)) || extra+=(--strace-all)
exec python3 "$here/bench.py" --tree "$tree" --work "$work" --bin "$repo/build/native/bin" \
  --limit "$limit" --rounds "$rounds" --hf-runs "$hf_runs" "${wine_args[@]}" "${extra[@]}"
