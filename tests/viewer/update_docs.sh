#!/usr/bin/env bash
# Remakes the viewer's screenshots in docs/ (shown in the README) by running
# the tests that take them; the ordinary test run writes them only to
# build/viewer/. Needs the native build of vorlith and spacemap.
set -euo pipefail
cd "$(dirname "$0")/../.."
VIEWER_UPDATE_DOCS=1 /usr/bin/python3 tests/viewer/test_viewer.py NativeScans.test_screenshot NativeScans.test_find_screenshot "$@"
VIEWER_UPDATE_DOCS=1 /usr/bin/python3 tests/viewer/test_formats.py CompareScreenshot.test_screenshot
VIEWER_UPDATE_DOCS=1 /usr/bin/python3 tests/viewer/test_served.py Served.test_1_a_scan_grows_completes_and_compares_with_the_last_one
