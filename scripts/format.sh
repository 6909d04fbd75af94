#!/usr/bin/env bash
# Formats the C++ sources with clang-format-14 (style in .clang-format) and
# the JavaScript with prettier at the version scripts/format/package.json pins
# (style in .prettierrc.json; scripts/setup.sh installs it).
#
#   scripts/format.sh             formats every file in place
#   scripts/format.sh FILE...     formats these files
#   scripts/format.sh --check     changes nothing; names each file that is not
#                                 formatted and fails (the test command runs this)
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi

prettier=scripts/format/node_modules/.bin/prettier
for tool in clang-format-14 "$prettier"; do
  if ! command -v "$tool" >/dev/null; then
    echo "format: $tool is missing; bash scripts/setup.sh installs it" >&2
    exit 2
  fi
done

# The sources: tracked files and new ones that git does not ignore.
files=("$@")
if ((${#files[@]} == 0)); then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
    '*.cpp' '*.hpp' fuzz/shim/expected '*.js')
fi
cpp=()
js=()
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  case "$file" in
    *.js) js+=("$file") ;;
    *) cpp+=("$file") ;;
  esac
done

if ((check == 0)); then
  ((${#cpp[@]} == 0)) || clang-format-14 -i "${cpp[@]}"
  ((${#js[@]} == 0)) || "$prettier" --log-level warn --write "${js[@]}"
  exit 0
fi

unformatted=()
if ((${#cpp[@]})); then
  # One run for all files; it reports every place that it would change.
  mapfile -t unformatted < <(clang-format-14 --dry-run "${cpp[@]}" 2>&1 |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | uniq)
fi
if ((${#js[@]})); then
  # prettier exits 1 when it names files, 2 when it cannot read one.
  status=0
  listed=$("$prettier" --list-different "${js[@]}") || status=$?
  ((status <= 1)) || exit 2
  [ -z "$listed" ] || mapfile -t -O "${#unformatted[@]}" unformatted <<<"$listed"
fi
if ((${#unformatted[@]})); then
  printf 'not formatted: %s\n' "${unformatted[@]}" >&2
  echo "format: bash scripts/format.sh formats them" >&2
  exit 1
fi
echo "format: ${#cpp[@]} C++ and ${#js[@]} JavaScript files formatted"
