#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Run as root on Debian 12. Only what each group names is installed (no
# recommended packages), so every package the build, the tests or a tool
# calls on is named here. "run" adds what the program needs to show its
# window; "bench" adds the peer programs the benchmarks compare against;
# "shots" adds the virtual display used for screenshots, a window manager
# (so that the shots show the window frames a user sees) and the tool that
# presses keys and buttons there; "package" what building and checking the
# Debian package needs (scripts/package.sh); "windows" the cross-build for
# Windows (scripts/windows-deps.sh). With --only first, just the groups named
# are installed. After a change here, run scripts/check-fresh.sh.
set -euo pipefail

only=0
if [ "${1:-}" = --only ]; then
  only=1
  shift
fi
packages=(
  # Build: CMake presets with Ninja, the compiler, pkg-config for OpenJPEG.
  cmake ninja-build g++ pkg-config git
  # Tests: GoogleTest and GoogleMock.
  libgtest-dev libgmock-dev
  # Core libraries: settings store, simulator state, picture formats.
  libsqlite3-dev rapidjson-dev
  libpng-dev zlib1g-dev libjpeg62-turbo-dev libgif-dev libtiff-dev libopenjp2-7-dev libmng-dev
  # The command-line program's argument parser.
  libcli11-dev
  # Print queues: the print server's client library, the server the queue
  # tests start privately, and the Bluetooth headers for the rfcomm state.
  libcups2-dev cups-daemon libbluetooth-dev
  # Windows: Qt 6 Widgets, Network, Test and UiTools; the CMake files of
  # UiTools need OpenGL widgets, those of Gui the OpenGL headers.
  qt6-base-dev qt6-tools-dev libqt6opengl6-dev libgl-dev
  # Qt's own texts (file windows, standard buttons) in the language pack's
  # language; the pack tests check them.
  qt6-translations-l10n
  # Fuzz runs: clang with libFuzzer and the sanitizer runtimes.
  clang libclang-rt-14-dev
  # Style checks of the test command.
  clang-format clang-tidy
  # The installed tree's check: desktop entry and AppStream validators.
  desktop-file-utils appstream
  # The Ansible collection's test: ansible-playbook, ansible-galaxy, ansible-doc.
  ansible-core
)
[ "$only" -eq 0 ] || packages=()
for extra in "$@"; do
  case "$extra" in
    # Fonts for the window (Latin and Japanese) and the Wayland platform
    # (the X11 one comes with Qt's Gui library).
    run) packages+=(fonts-noto-cjk qt6-wayland qt6-translations-l10n) ;;
    bench) packages+=(imagemagick netpbm python3-opencv libbenchmark-dev) ;;
    shots) packages+=(xvfb xauth x11-utils xdotool imagemagick fonts-noto-cjk openbox) ;;
    # The Debian package: dependencies taken from the shared libraries, and
    # the package checker.
    package) packages+=(dpkg-dev file lintian) ;;
    # The posix thread model's compiler (std::thread), widl and the cross
    # pkg-config, Wine with its wine64 command; apt-get source, the unpacking
    # and building of the source packages (libjpeg-turbo's SIMD code needs
    # nasm); the Windows package's zip and its manual's conversion to HTML.
    windows) packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 dpkg-dev xz-utils bzip2
      cmake ninja-build make nasm pkg-config zip python3-markdown) ;;
    *) echo "install-deps: unknown group $extra (run, bench, shots, package, windows)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
