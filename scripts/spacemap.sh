#!/usr/bin/env bash
# Sets up, builds the native programs and starts spacemap, which prints its
# address (and opens the browser where there is one).
# Usage: scripts/spacemap.sh [spacemap options] [folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" native >/dev/null
exec "$root/build/native/bin/spacemap" "$@"
