#!/usr/bin/env bash
# Runs black-box tests against one build, as ctest does, one case or many:
#
#   tests/blackbox/run.sh native test_penquor                        a suite
#   tests/blackbox/run.sh native test_penquor.PenquorTest.test_symbolic_links
#   tests/blackbox/run.sh windows -k links test_penquor test_dramsey  by name pattern
#
# The first argument is the build (native, windows, asan or tsan: the
# programs in build/<build>/bin); the rest go to python3 -m unittest.
set -euo pipefail
cd "$(dirname "$0")"
if (($# < 2)); then
  sed -n '2,9s/^# \?//p' "$(basename "$0")" >&2
  exit 2
fi
build=$1
shift
bin_dir=$PWD/../../build/$build/bin
if [ ! -d "$bin_dir" ]; then
  echo "no build in $bin_dir: bash scripts/build.sh $build" >&2
  exit 2
fi
platform=native
[ "$build" = windows ] && platform=windows
export TOOLKIT_BIN_DIR=$bin_dir TOOLKIT_PLATFORM=$platform WINEDEBUG=-all PYTHONDONTWRITEBYTECODE=1
# Debian's interpreter, which sees python3-jsonschema, as in the ctest tests.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec "$python" -m unittest -v "$@"
