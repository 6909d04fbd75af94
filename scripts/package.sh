#!/usr/bin/env bash
# Builds both platforms and makes the packages in build/packages/: a ZIP and an
# MSI of the Windows build, a .deb and a .tar.gz of the Linux build, and
# SHA256SUMS over them.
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

# The MSI installs what the zip holds.
version=$(sed -n 's/^project([^ ]* VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
zip="$out/disk-usage-toolkit-$version-win64.zip"
contents="$PWD/build/windows/msi"
rm -rf "$contents"
unzip -q "$zip" -d "$contents"
python3 installer/make_msi.py --version "$version" \
  --contents "$contents/disk-usage-toolkit-$version-win64" \
  --output "$out/disk-usage-toolkit-$version-win64.msi"

(cd "$out" && sha256sum -- *.deb *.tar.gz *.zip *.msi > SHA256SUMS)
ls -1 "$out"
