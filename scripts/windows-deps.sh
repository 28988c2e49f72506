#!/usr/bin/env bash
# Builds the libraries the Windows programs link statically, for
# x86_64-w64-mingw32, from Debian's own source packages: zlib, GoogleTest
# (gtest and gmock), libjpeg-turbo, libpng, giflib, libtiff (zlib and JPEG
# only), OpenJPEG (the library only), libmng (zlib and JPEG, no colour
# management), and the header-only CLI11 and RapidJSON. Everything goes into
# one prefix, with each library's licence texts in share/licenses/<name>/.
#
# The prefix is kept in ${VELMARA_CACHE_DIR:-/var/cache/velmara}/windows-deps,
# named by a key over the source versions, the compiler and this script; a
# finished prefix has a stamp, and a run that finds it only prints it. The
# source packages come through a package list of this script's own (deb-src
# entries made from the machine's Debian entries, with private lists and
# cache), so the machine's apt configuration stays as it is. The versions are
# those of the installed -dev packages where the archive still has their
# sources, else the newest it has.
#
# Usage: scripts/windows-deps.sh [--refresh]
#   --refresh   read the package lists anew (they are otherwise read again
#               after a week)
# Progress goes to standard error; the last line on standard output is the
# prefix. Run as root on Debian 12 (it installs what is missing).
# Environment: VELMARA_CACHE_DIR (default /var/cache/velmara), TMPDIR (where
# the scratch folder goes, default /var/tmp), VELMARA_WINDOWS_DEPS_JOBS
# (parallel compiles, default 2).
set -euo pipefail

refresh=0
for arg in "$@"; do
  case "$arg" in
    --refresh) refresh=1 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 0 ;;
    *) echo "usage: $0 [--refresh]" >&2; exit 2 ;;
  esac
done

src=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$src/cmake/toolchains/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32
cc=$triple-gcc-posix
ar=$triple-gcc-ar-posix
jobs=${VELMARA_WINDOWS_DEPS_JOBS:-2}
cache=${VELMARA_CACHE_DIR:-/var/cache/velmara}/windows-deps
started=$SECONDS

say() { echo "windows-deps: $*" >&2; }
fail() { say "$*"; exit 1; }

# Source package, the -dev package whose version is preferred, the licence
# files of the upstream sources.
sources=(zlib googletest libjpeg-turbo libpng1.6 giflib tiff openjpeg2 libmng cli11 rapidjson)
declare -A dev_package=(
  [zlib]=zlib1g-dev [googletest]=libgtest-dev [libjpeg-turbo]=libjpeg62-turbo-dev
  [libpng1.6]=libpng-dev [giflib]=libgif-dev [tiff]=libtiff-dev [openjpeg2]=libopenjp2-7-dev
  [libmng]=libmng-dev [cli11]=libcli11-dev [rapidjson]=rapidjson-dev
)
declare -A licence_files=(
  [zlib]="LICENSE" [googletest]="LICENSE" [libjpeg-turbo]="LICENSE.md README.ijg"
  [libpng1.6]="LICENSE" [giflib]="COPYING" [tiff]="LICENSE.md" [openjpeg2]="LICENSE"
  [libmng]="LICENSE" [cli11]="LICENSE" [rapidjson]="license.txt"
)

# The cross compiler, Wine for the test stage, apt-get source and what the
# source packages' builds call on.
bash "$src/scripts/install-deps.sh" --only windows >&2

mkdir -p "$cache"
exec 9> "$cache/.lock"
flock 9

# --- The package list: deb-src entries for the machine's Debian suites ------
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=-
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Get::Only-Source=true)
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")

# One-line and deb822 entries of types "deb" for this release's suites
# become "deb-src" lines; other archives are left out.
source_lines() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -s "$f" ] || continue
    awk -v want="^$codename(-updates|-security|/updates)?\$" '
      $1 == "deb" {
        i = 2; opts = ""
        if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts $i " "; i++ } opts = opts $i " "; i++ }
        if ($(i + 1) !~ want) next
        line = "deb-src " opts $i " " $(i + 1)
        for (j = i + 2; j <= NF && $j !~ /^#/; j++) line = line " " $j
        print line
      }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -s "$f" ] || continue
    awk -v want="^$codename(-updates|-security|/updates)?\$" '
      function flush(  n, m, u, s, uris, suites, opt) {
        if (types ~ /(^| )deb( |$)/ && enabled !~ /^(no|false)$/ && uri != "" && suite != "") {
          opt = (signed ~ /^\// && signed !~ / /) ? "[signed-by=" signed "] " : ""
          n = split(uri, uris, " "); m = split(suite, suites, " ")
          for (u = 1; u <= n; u++) for (s = 1; s <= m; s++)
            if (suites[s] ~ want) print "deb-src " opt uris[u] " " suites[s] " " comps
        }
        types = uri = suite = comps = signed = enabled = ""; key = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { next }
      {
        key = tolower($1); sub(/:$/, "", key)
        value = $0; sub(/^[^:]*:[ \t]*/, "", value); gsub(/[ \t]+/, " ", value); sub(/ $/, "", value)
        if (key == "types") types = value
        else if (key == "uris") uri = value
        else if (key == "suites") suite = value
        else if (key == "components") comps = value
        else if (key == "signed-by") signed = value
        else if (key == "enabled") enabled = tolower(value)
      }
      END { flush() }' "$f"
  done
}
source_lines | sort -u > "$apt_dir/sources.list.new"
[ -s "$apt_dir/sources.list.new" ] || fail "no Debian $codename entry in /etc/apt to take the source packages from"
if ! cmp -s "$apt_dir/sources.list.new" "$apt_dir/sources.list"; then
  mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
  refresh=1
else
  rm -f "$apt_dir/sources.list.new"
fi
if [ "$refresh" -eq 1 ] || [ ! -e "$apt_dir/updated" ] || [ -n "$(find "$apt_dir/updated" -mtime +7)" ]; then
  say "reading the source package lists ($(awk '{print $(NF-1)}' "$apt_dir/sources.list" | paste -sd ' '))"
  if apt-get "${apt_opts[@]}" -qq update >&2; then
    touch "$apt_dir/updated"
  elif [ -e "$apt_dir/updated" ]; then
    say "could not read the package lists anew; going on with those of $(date -r "$apt_dir/updated" +%F)"
  else
    fail "could not read the source package lists"
  fi
fi

# --- Versions: the installed -dev package's, else the newest the archive has
# Source versions the lists offer for a package, newest first.
showsrc=$(apt-cache "${apt_opts[@]}" showsrc "${sources[@]}" 2> /dev/null || true)
offered_versions() {  # <source package>
  local sorted=() v i
  while read -r v; do
    i=${#sorted[@]}
    sorted+=("$v")
    while [ "$i" -gt 0 ] && dpkg --compare-versions "${sorted[i - 1]}" lt "$v"; do
      sorted[i]=${sorted[i - 1]}
      i=$((i - 1))
    done
    sorted[i]=$v
  done < <(awk -v p="$1" '/^Package: / { ours = ($2 == p) } ours && /^Version: / { print $2 }' <<< "$showsrc" | sort -u)
  [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

# The source version of the installed -dev package; nothing when it is not
# installed.
installed_version() {  # <source package>
  { dpkg-query -W -f='${db:Status-Status} ${source:Package} ${source:Version}\n' "${dev_package[$1]}" 2> /dev/null ||
    true; } | awk -v p="$1" '$1 == "installed" && $2 == p { print $3 }'
}

# What the lists offer and what is installed decide the versions; once they
# have been fetched, the choice is kept under a name made from both, so that
# the next run finds it without the network.
declare -A candidates
choice_input=""
for p in "${sources[@]}"; do
  offered=$(offered_versions "$p")
  [ -n "$offered" ] || fail "the package lists offer no source of $p"
  wanted=$(installed_version "$p")
  list=""
  if [ -n "$wanted" ] && grep -qxF "$wanted" <<< "$offered"; then list=$wanted$'\n'; fi
  list+=$(grep -vxF "${wanted:-//}" <<< "$offered" || true)
  candidates[$p]=$list
  choice_input+="$p ${wanted:--} $(paste -sd ' ' <<< "$offered")"$'\n'
done
choice=$cache/choices/$(sha256sum <<< "$choice_input" | cut -c1-16)
mkdir -p "$cache/choices" "$cache/sources"

declare -A version
choice_ok=0
if [ -s "$choice" ]; then
  choice_ok=1
  while read -r p v; do
    version[$p]=$v
    ls "$cache/sources/$p/$v/"*.dsc > /dev/null 2>&1 || choice_ok=0
  done < "$choice"
  for p in "${sources[@]}"; do [ -n "${version[$p]:-}" ] || choice_ok=0; done
fi
if [ "$choice_ok" -eq 0 ]; then
  : > "$choice.part"
  for p in "${sources[@]}"; do
    got=""
    while read -r v; do
      [ -n "$v" ] || continue
      dir=$cache/sources/$p/$v
      if ! ls "$dir/"*.dsc > /dev/null 2>&1; then
        say "fetching the source package $p $v"
        rm -rf "$dir.part"
        mkdir -p "$dir.part"
        # apt downloads as its own user where it can.
        ! id _apt > /dev/null 2>&1 || chown _apt "$dir.part" 2> /dev/null || true
        if ! (cd "$dir.part" && apt-get "${apt_opts[@]}" -qq --download-only source "$p=$v" > apt.log 2>&1); then
          say "the archive does not give $p $v: $(grep -m1 '^E:' "$dir.part/apt.log" || echo 'no reason given')"
          rm -rf "$dir.part"
          continue
        fi
        rm -f "$dir.part/apt.log"
        rm -rf "$dir"
        mv "$dir.part" "$dir"
      fi
      got=$v
      break
    done <<< "${candidates[$p]}"
    [ -n "$got" ] || fail "no version of the source package $p could be fetched"
    version[$p]=$got
    echo "$p $got" >> "$choice.part"
  done
  find "$cache/choices" -type f ! -name "$(basename "$choice").part" -delete
  mv "$choice.part" "$choice"
fi
# Sources of other versions are not needed again.
for p in "${sources[@]}"; do
  for d in "$cache/sources/$p"/*; do
    [ "$d" = "$cache/sources/$p/${version[$p]}" ] || rm -rf "$d"
  done
done

# --- The prefix: keyed by the sources, the compilers and the build steps -----
key=$( (cat "$choice"
  "$cc" --version | head -1
  dpkg-query -W -f='${Package} ${Version}\n' mingw-w64-x86-64-dev
  cmake --version | head -1
  nasm -v
  cat "$0" "$toolchain" "$src/packaging/windows/libmng/CMakeLists.txt") | sha256sum | cut -c1-16)
prefix=$cache/$key
if [ -e "$prefix/.complete" ]; then
  touch "$prefix/.complete"
  say "libraries ready ($(paste -sd ' ' "$choice" | sed 's/ \([^ ]*\) / \1, /g'))"
  echo "$prefix"
  exit 0
fi

# Prefixes of other keys not used for two weeks are dropped.
find "$cache" -mindepth 2 -maxdepth 2 -name .complete -mtime +14 -printf '%h\n' | while read -r old; do
  say "removing the unused prefix $old"
  rm -rf "$old"
done

scratch=$(mktemp -d "${TMPDIR:-/var/tmp}/velmara-windows-deps.XXXXXX")
cleanup() {
  local status=$?
  rm -rf "$scratch"
  [ "$status" -eq 0 ] || say "failed; nothing kept in $prefix"
  [ "$status" -eq 0 ] || [ -e "$prefix/.complete" ] || rm -rf "$prefix"
}
trap cleanup EXIT
rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib" "$prefix/share/licenses"
# Nothing a build starts under Wine may touch the user's Wine folder or a
# display.
export WINEPREFIX=$scratch/wine WINEDEBUG=-all DISPLAY=

# A step's output goes to its log; a failing step shows the end of it.
logged() {  # <log name> <command...>
  local log=$scratch/logs/$1.log
  shift
  mkdir -p "$scratch/logs"
  if ! "$@" >> "$log" 2>&1; then
    tail -40 "$log" >&2
    fail "failed: $*"
  fi
}

# dpkg-source checks the files against the .dsc (apt checked the .dsc against
# the signed index when it fetched it; the uploader's key is not at hand, so
# the signature itself only gets a warning in the log).
unpack() {  # <source package>: unpacks it with Debian's patches into $scratch/src/<package>
  local p=$1
  mkdir -p "$scratch/src"
  logged "$p" dpkg-source -x "$(ls "$cache/sources/$p/${version[$p]}/"*.dsc)" "$scratch/src/$p"
  mkdir -p "$prefix/share/licenses/$p"
  local f
  for f in ${licence_files[$p]}; do
    [ -e "$scratch/src/$p/$f" ] || fail "$p has no $f"
    cp "$scratch/src/$p/$f" "$prefix/share/licenses/$p/"
  done
  cp "$scratch/src/$p/debian/copyright" "$prefix/share/licenses/$p/debian-copyright"
}

cmake_configure() {  # <source package> [options...]
  local p=$1
  shift
  logged "$p" cmake -S "$scratch/src/$p" -B "$scratch/build/$p" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMARA_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@"
}

cmake_build_install() {  # <source package> [options...]
  local p=$1
  cmake_configure "$@"
  logged "$p" cmake --build "$scratch/build/$p" -j "$jobs"
  logged "$p" cmake --install "$scratch/build/$p"
}

# zlib's CMake build makes the DLL and its import library beside the static
# one and names that libzlibstatic.a: only the static library is built, and
# installed under the name the linker and FindZLIB look for.
build_zlib() {
  cmake_configure zlib
  logged zlib cmake --build "$scratch/build/zlib" -j "$jobs" --target zlibstatic
  install -m 644 "$scratch/src/zlib/zlib.h" "$scratch/build/zlib/zconf.h" "$prefix/include/"
  install -m 644 "$scratch/build/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
  install -D -m 644 "$scratch/build/zlib/zlib.pc" "$prefix/lib/pkgconfig/zlib.pc"
}

# Windows threads in place of pthreads: GoogleTest's native Windows
# primitives, and no pthread flag its users must share.
build_googletest() {
  cmake_build_install googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON
}

# libjpeg's API only (no TurboJPEG), with the SIMD code (nasm).
build_libjpeg_turbo() {
  cmake_build_install libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=ON -DREQUIRE_SIMD=ON
}

build_libpng() {
  cmake_build_install libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
}

# giflib has a plain makefile: the library alone.
build_giflib() {
  logged giflib make -C "$scratch/src/giflib" -j "$jobs" CC="$cc" AR="$ar" \
    CFLAGS="-std=gnu99 -Wall -O2" libgif.a
  install -m 644 "$scratch/src/giflib/gif_lib.h" "$prefix/include/"
  install -m 644 "$scratch/src/giflib/libgif.a" "$prefix/lib/"
}

# zlib (Deflate, PixarLog) and JPEG; no other codec library.
build_tiff() {
  cmake_build_install tiff -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -Dtiff-deprecated=OFF -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON -Djpeg12=OFF -Dpixarlog=ON \
    -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Djbig=OFF -Dlibdeflate=OFF -Dlerc=OFF -Dsphinx=OFF
}

# The library alone. Its header declares the functions as DLL imports unless
# OPJ_STATIC is defined, so the pkg-config file and the CMake target carry it.
build_openjpeg2() {
  cmake_build_install openjpeg2 -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF -DBUILD_JPIP=OFF \
    -DBUILD_DOC=OFF -DBUILD_TESTING=OFF -DBUILD_PKGCONFIG_FILES=ON
  sed -i 's|^Cflags: .*|& -DOPJ_STATIC|' "$prefix/lib/pkgconfig/libopenjp2.pc"
  local config
  config=$(ls "$prefix"/lib/openjpeg-*/OpenJPEGConfig.cmake)
  cat >> "$config" << 'EOF'

# A static library: its header must not declare DLL imports.
if(TARGET openjp2)
  set_property(TARGET openjp2 APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS OPJ_STATIC)
endif()
EOF
}

# libmng's own makefiles are one per platform and build shared libraries:
# packaging/windows/libmng/CMakeLists.txt builds it (the MSVC build's vcpkg
# port uses the same file).
build_libmng() {
  cp "$src/packaging/windows/libmng/CMakeLists.txt" "$scratch/src/libmng/"
  cmake_build_install libmng
}

build_cli11() {
  cmake_build_install cli11 -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF -DCLI11_BUILD_DOCS=OFF \
    -DCLI11_PRECOMPILED=OFF
}

# RapidJSON puts its CMake files in cmake/ when the target is Windows; they
# go where find_package looks on every system.
build_rapidjson() {
  cmake_build_install rapidjson -DRAPIDJSON_BUILD_DOC=OFF -DRAPIDJSON_BUILD_EXAMPLES=OFF \
    -DRAPIDJSON_BUILD_TESTS=OFF -DRAPIDJSON_BUILD_THIRDPARTY_GTEST=OFF \
    -DCMAKE_INSTALL_DIR="$prefix/lib/cmake/RapidJSON"
}

declare -A builder=(
  [zlib]=build_zlib [googletest]=build_googletest [libjpeg-turbo]=build_libjpeg_turbo
  [libpng1.6]=build_libpng [giflib]=build_giflib [tiff]=build_tiff [openjpeg2]=build_openjpeg2
  [libmng]=build_libmng [cli11]=build_cli11 [rapidjson]=build_rapidjson
)
for p in "${sources[@]}"; do
  say "building $p ${version[$p]}"
  unpack "$p"
  "${builder[$p]}"
done

# What the programs link: static libraries for the target with their
# headers, and the pkg-config and CMake files their packages make. Programs
# and documentation the packages install beside them are not needed.
rm -rf "$prefix/bin" "$prefix/share/doc" "$prefix/share/man"
need() {  # <files under the prefix...>
  local f
  for f in "$@"; do
    [ -e "$prefix/$f" ] || fail "the prefix lacks $f"
  done
}
need include/zlib.h lib/libz.a lib/pkgconfig/zlib.pc
need include/gtest/gtest.h include/gmock/gmock.h lib/libgtest.a lib/libgtest_main.a lib/libgmock.a \
  lib/libgmock_main.a lib/cmake/GTest/GTestConfig.cmake lib/pkgconfig/gtest.pc
need include/jpeglib.h lib/libjpeg.a lib/pkgconfig/libjpeg.pc
need include/png.h lib/libpng16.a lib/libpng.a lib/pkgconfig/libpng16.pc
need include/gif_lib.h lib/libgif.a
need include/tiffio.h lib/libtiff.a lib/pkgconfig/libtiff-4.pc
need include/openjpeg-2.5/openjpeg.h lib/libopenjp2.a lib/pkgconfig/libopenjp2.pc
need include/libmng.h lib/libmng.a
need include/CLI/CLI.hpp include/rapidjson/rapidjson.h lib/cmake/RapidJSON/RapidJSONConfig.cmake
shared=$(find "$prefix" -name '*.dll' -o -name '*.dll.a' -o -name '*.exe')
[ -z "$shared" ] || fail "the prefix holds DLLs or programs: $shared"
for a in "$prefix"/lib/*.a; do
  formats=$({ "$triple-objdump" -f "$a" 2> /dev/null || true; } | awk '/file format/ { print $NF }' | sort -u | paste -sd ' ')
  [ "$formats" = pe-x86-64 ] || fail "$a is not a library for $triple (${formats:-no objects})"
done

{
  echo "# Static libraries for $triple built by scripts/windows-deps.sh from Debian's source packages"
  cat "$choice"
} > "$prefix/.complete"
say "libraries built in $((SECONDS - started)) s: $(paste -sd ' ' "$choice" | sed 's/ \([^ ]*\) / \1, /g')"
echo "$prefix"
