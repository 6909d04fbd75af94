#!/usr/bin/env bash
# Installs every package the project needs to build and test on Debian 12.
# Idempotent and quiet: packages already present are not touched.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake ninja-build make          # native build
  libgtest-dev libgmock-dev           # GoogleTest for the native build
  googletest                          # GoogleTest sources, built for the Windows build
  g++-mingw-w64-x86-64-posix          # 64-bit Windows cross build
  wine wine64                         # runs the Windows tests
  python3                             # black-box test driver
  strace                              # system-call counts in bench/
  clang libclang-rt-14-dev            # sanitizers and libFuzzer
  hyperfine ncdu gdu                  # benchmark peers (bench/)
  util-linux                          # setpriv: runs tests as an unprivileged user
  chromium chromium-driver python3-selenium  # viewer tests: headless browser
  firefox-esr python3-websockets      # viewer tests in Firefox, over WebDriver BiDi
  fonts-noto-cjk                      # CJK names in the viewer's screenshots
  dpkg-dev file lintian scdoc man-db  # packages: dpkg-shlibdeps, checks, manual pages
  zip unzip python3-jsonschema        # the Windows zip; the record schema in the tests
  clang-format-14 nodejs              # formatters: C++, and npm's prettier for the JavaScript
  wixl msitools python3-pefile        # the Windows MSI; its tables, the .exe headers in the tests
  devscripts                          # hardening-check in the package tests
  librsvg2-bin icoutils               # spacemap's icon: PNGs and the .ico from its SVG; wrestool for the MSI
  desktop-file-utils                  # desktop-file-validate in the package tests
  libboost-dev                        # spacemap's HTTP server: Boost.Beast and Asio, header-only
  zlib1g-dev libz-mingw-w64-dev       # spacemap's history: gzip, natively and for the Windows build
)
# Debian's npm, unless a Node.js build that brings its own is installed.
command -v npm >/dev/null || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The JavaScript formatter at the version that scripts/format/package-lock.json
# pins, into scripts/format/node_modules (ignored by git).
format_dir=scripts/format
prettier_version=$(sed -n 's/^ *"prettier": "\(.*\)"$/\1/p' "$format_dir/package.json")
if [ "$("$format_dir/node_modules/.bin/prettier" --version 2>/dev/null)" != "$prettier_version" ]; then
  npm ci --prefix "$format_dir" --no-audit --no-fund --loglevel=error >/dev/null
fi

# Wine builds its prefix on first start (about 10 s, with notices on stderr);
# do it once here so that no test sees it.
if [ ! -f "${WINEPREFIX:-$HOME/.wine}/system.reg" ]; then
  WINEDEBUG=-all wineboot -i >/dev/null 2>&1 || true
fi
