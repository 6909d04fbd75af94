#!/usr/bin/env bash
# Makes the packages and checks them: the .deb with dpkg-deb and lintian, its
# programs and manual pages unpacked into a temporary folder, the zip's .exe
# files under Wine. Debian's Python runs the checks: it has python3-jsonschema.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/package.sh
cd tests/packaging
PYTHONDONTWRITEBYTECODE=1 WINEDEBUG=-all /usr/bin/python3 -m unittest -v test_packages
