#!/usr/bin/env bash
# Counts the Win32 file-system calls that vorlith.exe makes under Wine, per
# listed entry, from a WINEDEBUG=+relay trace (slow: keep the tree small).
#   bash bench/wine_calls.sh TREE [DEPTH [BINDIR]]
# TREE is a Unix path (Wine's Z: drive); DEPTH defaults to 0, BINDIR to
# build/windows/bin. Listed entries = the file and subfolder records printed.
set -euo pipefail
tree="$(cd "${1:?usage: wine_calls.sh TREE [DEPTH [BINDIR]]}" && pwd)"
depth="${2:-0}"
bindir="${3:-$(cd "$(dirname "$0")/.." && pwd)/build/windows/bin}"
trace="$(mktemp)" records="$(mktemp)"
trap 'rm -f "$trace" "$records"' EXIT
WINEDEBUG=+relay wine "$bindir/vorlith.exe" "Z:${tree//\//\\}" "$depth" 2>"$trace" >"$records"
entries="$(grep -c '"parent"' "$records" || true)"
echo "vorlith.exe $tree $depth: $entries listed entries (file and subfolder records)"
for call in CreateFileW GetFileAttributesExW FindFirstFileExW FindFirstFileW FindNextFileW \
            GetFullPathNameW; do
  n="$(grep -c "Call KERNEL32\.$call(" "$trace" || true)"
  awk -v c="$call" -v n="$n" -v e="$entries" \
    'BEGIN { printf "  %-22s %7d calls %6.2f per entry\n", c, n, e ? n / e : 0 }'
done
