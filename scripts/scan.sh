#!/usr/bin/env bash
# Sets up, builds the native programs and scans a folder with vorlith.
# Usage: scripts/scan.sh <folder> [depth]   (depth defaults to 1)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:?usage: scripts/scan.sh <folder> [depth]}"
depth="${2:-1}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" native >/dev/null
exec "$root/build/native/bin/vorlith" "$folder" "$depth"
