#!/usr/bin/env bash
# Runs the viewer's browser tests: headless Chromium driven by Selenium, on
# scans that the native and Windows builds of vorlith (and ncdu and gdu) make
# at test time. Debian's Python is the one that sees python3-selenium.
# Arguments (test names) go to the first file only when given.
set -euo pipefail
cd "$(dirname "$0")/../.."
if (($#)); then
  exec /usr/bin/python3 tests/viewer/test_viewer.py "$@"
fi
/usr/bin/python3 tests/viewer/test_viewer.py
/usr/bin/python3 tests/viewer/test_formats.py
