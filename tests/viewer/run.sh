#!/usr/bin/env bash
# Runs the viewer's browser tests: headless Chromium driven by Selenium, on
# scans that the native and Windows builds of vorlith make at test time.
# Debian's Python is the one that sees python3-selenium.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec /usr/bin/python3 tests/viewer/test_viewer.py "$@"
