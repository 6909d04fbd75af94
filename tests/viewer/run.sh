#!/usr/bin/env bash
# Runs the viewer's browser tests on scans that the native and Windows builds
# of vorlith (and ncdu and gdu) make at test time, and on the page as
# spacemap serves it (tests/viewer/test_served.py): in headless Chromium driven
# by Selenium, then in headless Firefox driven over WebDriver BiDi
# (tests/viewer/firefox_bidi.py). VIEWER_BROWSERS picks the browsers
# ("chromium", "firefox" or both, the default). Arguments (test names) go to
# the first file only when given. Debian's Python is the one that sees
# python3-selenium and python3-websockets.
set -uo pipefail
cd "$(dirname "$0")/../.."
files=(tests/viewer/test_viewer.py tests/viewer/test_formats.py tests/viewer/test_served.py)
(($#)) && files=(tests/viewer/test_viewer.py)
status=0
for browser in ${VIEWER_BROWSERS:-chromium firefox}; do
  for file in "${files[@]}"; do
    echo "== $file in $browser"
    VIEWER_BROWSER="$browser" /usr/bin/python3 "$file" "$@" || status=1
  done
done
exit $status
