#!/usr/bin/env bash
# The edit-build-test loop: builds the native preset and runs its tests, with
# no package check and no Wine. Arguments go to ctest; without any, the unit
# tests run (-L unit).
#
#   scripts/quick.sh                          the unit tests
#   scripts/quick.sh -L sizes                 one module's unit tests
#   scripts/quick.sh -R 'TreeWalk\.'          the cases whose names match
#   scripts/quick.sh -L blackbox              the black-box suites (minutes)
#   scripts/quick.sh -N                       list the tests, run none
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/native/build.ninja ] || cmake --preset native >/dev/null
cmake --build --preset native
(($#)) || set -- -L unit
ctest --preset native -j "$(nproc)" "$@"
