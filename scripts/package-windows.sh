#!/usr/bin/env bash
# Makes the Windows package of velmara-cli: a zip with velmara-cli.exe, its
# manual as HTML, a README.txt and the licence texts of everything linked
# into the program (the static libraries, the mingw-w64 runtime, GCC's
# runtime libraries).
# Usage: scripts/package-windows.sh [PATH/velmara-cli.exe]
#   Without a path it takes build/windows-cross/bin/velmara-cli.exe, and
#   builds it first with scripts/build-windows.sh when it is not there.
# The libraries' licences come from the prefix of scripts/windows-deps.sh
# (VELMARA_WINDOWS_PREFIX, else the script is run: it only prints the prefix
# once the libraries are built). Writes build/windows-cross/velmara-cli-
# <version>-win64.zip and prints its path as the last line.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-}
if [ -z "$exe" ]; then
  exe=$src/build/windows-cross/bin/velmara-cli.exe
  if [ ! -e "$exe" ]; then
    [ -e "$src/scripts/build-windows.sh" ] || { echo "package-windows: no $exe to package" >&2; exit 2; }
    bash "$src/scripts/build-windows.sh" >&2
  fi
fi
[ -f "$exe" ] || { echo "package-windows: no program at $exe" >&2; exit 2; }
# The manual's conversion (Debian's python3-markdown) and zip.
bash "$src/scripts/install-deps.sh" --only windows >&2

triple=x86_64-w64-mingw32
format=$({ "$triple-objdump" -f "$exe" 2> /dev/null || true; } | awk '/file format/ { print $NF }')
if [ "$format" != pei-x86-64 ]; then
  echo "package-windows: $exe is no 64-bit Windows program" >&2
  exit 1
fi
# Everything but Windows' own DLLs is linked into the program.
foreign=$("$triple-objdump" -p "$exe" | awk '/DLL Name:/ { print $3 }' |
  grep -iE '^(lib|zlib|qt|gtest|gmock)|png|jpeg|tiff|gif|openjp|mng|pthread|stdc\+\+|gcc' || true)
if [ -n "$foreign" ]; then
  echo "package-windows: $exe needs DLLs that would have to ship beside it: $(echo "$foreign" | paste -sd ' ')" >&2
  exit 1
fi

prefix=${VELMARA_WINDOWS_PREFIX:-$(bash "$src/scripts/windows-deps.sh" | tail -1)}
[ -d "$prefix/share/licenses" ] || { echo "package-windows: no licences in $prefix" >&2; exit 1; }

version=$(sed -n 's/^project(velmara VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
name=velmara-cli-$version-win64
out=$src/build/windows-cross
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/var/tmp}/velmara-package-windows.XXXXXX")
trap 'rm -rf "$work"' EXIT
dir=$work/$name
mkdir -p "$dir/licenses"

# Without its symbol table: the program is a third smaller.
"$triple-strip" -o "$dir/velmara-cli.exe" "$exe"

# The manual page's source, as one HTML page.
{
  printf '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
  printf '<title>velmara-cli %s</title>\n' "$version"
  printf '<style>body { font-family: sans-serif; max-width: 50em; margin: 2em auto; } '
  printf 'dt { margin-top: 0.8em; } code { font-size: 95%%; }</style>\n</head>\n<body>\n'
  /usr/bin/python3 -m markdown -x def_list -x tables -x fenced_code "$src/docs/velmara-cli.md"
  printf '</body>\n</html>\n'
} > "$dir/velmara-cli.html"

# Source package, what the README calls it, its licence.
libraries=(
  "zlib|zlib|zlib licence"
  "libpng1.6|libpng|libpng licence (PNG Reference Library License version 2)"
  "libjpeg-turbo|libjpeg-turbo|IJG licence, BSD 3-clause licence, zlib licence"
  "giflib|giflib|MIT licence"
  "tiff|libtiff|libtiff licence"
  "openjpeg2|OpenJPEG|BSD 2-clause licence"
  "libmng|libmng|libmng licence"
  "cli11|CLI11|BSD 3-clause licence"
  "rapidjson|RapidJSON|MIT licence"
)
list=""
for entry in "${libraries[@]}"; do
  IFS='|' read -r package title licence <<< "$entry"
  [ -d "$prefix/share/licenses/$package" ] || { echo "package-windows: no licence of $package in $prefix" >&2; exit 1; }
  cp -r "$prefix/share/licenses/$package" "$dir/licenses/$title"
  list+=$(printf '  %-14s %s (licenses\\%s)' "$title" "$licence" "$title")$'\n'
done
mkdir -p "$dir/licenses/mingw-w64" "$dir/licenses/gcc-runtime"
cp /usr/share/doc/mingw-w64-common/copyright "$dir/licenses/mingw-w64/copyright"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$dir/licenses/gcc-runtime/copyright"
list+=$(printf '  %-14s %s (licenses\\%s)' mingw-w64 "runtime start-up code and winpthreads: ZPL 2.1, MIT and BSD-style notices, public domain" mingw-w64)$'\n'
list+=$(printf '  %-14s %s (licenses\\%s)' "libgcc, libstdc++" "GPL 3 with the GCC Runtime Library Exception" gcc-runtime)$'\n'

# Windows' own editors want CRLF line ends.
sed 's/$/\r/' > "$dir/README.txt" << EOF
Velmara command-line tool $version for 64-bit Windows
=====================================================

velmara-cli.exe sets up Trovane mobile receipt printers from a command
prompt or a script: it identifies a printer, reads, writes and resets its
settings, stores and prints NV pictures and sends files, over a serial or
Bluetooth COM port, USB or TCP/IP. Its manual is velmara-cli.html; every
command also explains itself with --help, for example

    velmara-cli --help
    velmara-cli --tcp 192.168.0.5 identify

The program needs no other file: the libraries it uses are linked into it.
It keeps its settings in the registry under
HKEY_LOCAL_MACHINE\\Software\\Trovane\\Velmara; changing them needs a command
prompt run as administrator.

Software by others in velmara-cli.exe
-------------------------------------

velmara-cli.exe contains the following libraries; their licence texts are in
the folder "licenses":

$list
This software is based in part on the work of the Independent JPEG Group.
EOF

# Reproducible: every file dated by the commit.
stamp=$(git -C "$src" log -1 --format=%ct 2> /dev/null || date +%s)
find "$dir" -exec touch -h -d "@$stamp" {} +
rm -f "$out/$name.zip"
(cd "$work" && find "$name" -print | LC_ALL=C sort | zip -q -X -D "$out/$name.zip" -@)
echo "package-windows: $(find "$dir" -type f | wc -l) files, $(du -k "$out/$name.zip" | cut -f1) KiB" >&2
echo "$out/$name.zip"
