#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user of the
# installed program meets: the files in their usual places, a desktop entry
# and AppStream data that validate, and the program started through bin/
# finding its Japanese pack and keeping its window up.
#   installed-tree.sh <build folder>
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/velmara-install.XXXXXX)
app=""
cleanup() {
  [ -z "$app" ] || kill "$app" 2> /dev/null || true
  [ -z "$app" ] || wait "$app" 2> /dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > /dev/null

for f in bin/velmara bin/velmara-printer-sim lib/velmara/velmara lib/velmara/Japanese.so \
  share/man/man1/velmara.1.gz share/man/man1/velmara-printer-sim.1.gz \
  share/applications/velmara.desktop share/metainfo/org.velmara.Velmara.metainfo.xml \
  share/icons/hicolor/48x48/apps/velmara.png share/icons/hicolor/256x256/apps/velmara.png \
  lib/udev/rules.d/60-velmara.rules share/doc/velmara/copyright; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
[ "$(readlink "$prefix/bin/velmara")" = ../lib/velmara/velmara ] || fail "bin/velmara is not a link to lib/velmara"
for tool in velmara-classic velmara-cli; do
  if [ -e "$build/bin/$tool" ]; then [ -e "$prefix/bin/$tool" ] || fail "bin/$tool is not installed"; fi
done
# The older build sits beside the main program and its pack, started through a link.
if [ -e "$build/bin/velmara-classic" ]; then
  [ "$(readlink "$prefix/bin/velmara-classic")" = ../lib/velmara/velmara-classic ] \
    || fail "bin/velmara-classic is not a link to lib/velmara"
  [ -e "$prefix/share/man/man1/velmara-classic.1.gz" ] || fail "the manual page of velmara-classic is not installed"
fi
if [ -e "$build/bin/velmara-cli" ]; then
  [ -e "$prefix/share/man/man1/velmara-cli.1.gz" ] || fail "the manual page of velmara-cli is not installed"
  # The bash completion, where bash-completion looks for it, is what the
  # installed program prints from its own command line.
  completion=$prefix/share/bash-completion/completions/velmara-cli
  [ -e "$completion" ] || fail "the bash completion of velmara-cli is not installed"
  "$prefix/bin/velmara-cli" --bash-completion | cmp -s - "$completion" \
    || fail "the installed bash completion is not the one velmara-cli prints"
fi

# The Ansible collection, where Ansible finds collections the system installed.
if [ -e "$build/bin/velmara-cli" ]; then
  collections="$prefix/share/ansible/collections"
  for f in galaxy.yml README.md meta/runtime.yml plugins/module_utils/velmara_cli.py \
    plugins/modules/settings.py plugins/modules/nv_image.py plugins/modules/info.py \
    plugins/modules/factory_reset.py plugins/modules/config.py; do
    [ -e "$collections/ansible_collections/velmara/printers/$f" ] || fail "the Ansible collection lacks $f"
  done
  [ -e "$prefix/share/doc/velmara/ansible.md" ] || fail "docs/ansible.md is not installed"
  if command -v ansible-doc > /dev/null; then
    ANSIBLE_HOME="$prefix/ansible-home" ANSIBLE_COLLECTIONS_PATH="$collections" \
      ansible-doc velmara.printers.settings > "$prefix/doc.txt" 2>&1 || { cat "$prefix/doc.txt" >&2; fail "ansible-doc"; }
  fi
fi

if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$prefix/share/applications/velmara.desktop" || fail "desktop entry"
fi
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/org.velmara.Velmara.metainfo.xml" > /dev/null \
    || fail "AppStream metadata"
fi

# Started through the link, in Japanese, with a store of its own: the pack
# beside the program's real location is mapped and the window stays up.
env QT_QPA_PLATFORM=offscreen LC_ALL=ja_JP.UTF-8 VELMARA_REGISTRY="$prefix/registry.db" \
  "$prefix/bin/velmara" > "$prefix/run.log" 2>&1 &
app=$!
for _ in $(seq 200); do
  grep -q '/lib/velmara/Japanese.so' "/proc/$app/maps" 2> /dev/null && break
  kill -0 "$app" 2> /dev/null || { cat "$prefix/run.log" >&2; fail "the program ended at start"; }
  sleep 0.1
done
grep -q '/lib/velmara/Japanese.so' "/proc/$app/maps" || fail "the Japanese pack was not loaded"
# The print server's client library waits until a port's queues are looked at.
! grep -q 'libcups\.so' "/proc/$app/maps" || fail "the print server's client library is loaded at start"
sleep 1
kill -0 "$app" 2> /dev/null || { cat "$prefix/run.log" >&2; fail "the program ended after loading the pack"; }
echo "installed tree: files in place, entries valid, the Japanese pack found through bin/velmara"
