#!/usr/bin/env bash
# Builds both platforms and makes the packages in build/packages/: a ZIP of the
# Windows build, and a .deb and a .tar.gz of the Linux build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh native windows
out="$PWD/build/packages"
rm -rf "$out"
mkdir -p "$out"
for preset in native windows; do
  # cpack works in a folder of its own below the build; only the packages move on.
  staging="$PWD/build/$preset/cpack"
  rm -rf "$staging"
  (cd "build/$preset" && cpack -B "$staging" >/dev/null)
  find "$staging" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.tar.gz' -o -name '*.zip' \) \
    -exec mv -t "$out" {} +
done
ls -1 "$out"
