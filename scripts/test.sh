#!/usr/bin/env bash
# Sets up, builds both platforms and runs every test: native, then Windows under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh native windows
export WINEDEBUG=-all
ctest --preset native -j "$(nproc)"
ctest --preset windows -j "$(nproc)"
