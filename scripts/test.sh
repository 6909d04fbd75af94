#!/usr/bin/env bash
# Sets up, builds both platforms and runs every test: native, Windows under Wine,
# the viewer's scripts under Node and the page in headless Chromium and Firefox, the packages, the benchmark's own, the native tests under the sanitizers, and a
# short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Every C++ and JavaScript file as scripts/format.sh leaves it.
bash scripts/format.sh --check
bash scripts/build.sh native windows
# A packager's build without the tests configures (the unlisted-files check
# runs over the lists it uses) and builds the three command-line programs.
packager_build=$(mktemp -d)
cmake -S . -B "$packager_build" -G Ninja -DBUILD_TESTING=OFF >/dev/null
cmake --build "$packager_build" --target vorlith dramsey penquor >/dev/null
rm -rf "$packager_build"
export WINEDEBUG=-all
ctest --preset native -j "$(nproc)"
# One wineserver that stays for every Windows test (see scripts/wine_server.sh).
# It can only start while no server runs, so the one left by setup (or by an
# earlier run) is stopped first.
wineserver -k >/dev/null 2>&1 || true
bash scripts/wine_server.sh
# Under Wine a program has been seen, rarely and only with many tests at
# once, to end at its start with status 1 and nothing on either stream.
# The tests that failed run once more, one at a time, and must pass then;
# the first failures stay in the log above.
if ! ctest --preset windows -j "$(nproc)"; then
  echo "Running the failed Windows tests once more, one at a time"
  ctest --preset windows --rerun-failed --output-on-failure
fi

# The viewer's pure scripts under Node's own test runner (seconds), then the
# page in headless Chromium and Firefox, on scans made by both builds.
node --test tests/viewer/unit/
bash tests/viewer/run.sh

# The packages: made, checked with dpkg-deb and lintian, unpacked into a
# temporary folder and run there, the zip's .exe files under Wine.
bash tests/packaging/run.sh

# The benchmark's own tests (its tree generator, limit program, parsers and
# checks, about a minute); the benchmark itself does not run.
python3 bench/test_bench.py

# The native tests again under the sanitizers: AddressSanitizer with
# UndefinedBehaviorSanitizer for every test, ThreadSanitizer for the scanner's
# (unit_scanner, blackbox_vorlith and a smaller blackbox_load). A finding ends
# the program with a status no test expects (see the test presets).
bash scripts/build.sh asan tsan
ctest --preset asan -j "$(nproc)"
ctest --preset tsan -j "$(nproc)"

# A short libFuzzer run of each pure rule; fuzz/run.sh alone runs them longer.
bash fuzz/run.sh --runs 200000
