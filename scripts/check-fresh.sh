#!/usr/bin/env bash
# Tries the README's two commands as a new user would: on a minimal Debian 12
# root (made with mmdebstrap from this machine's package sources) holding a
# clean clone of the current commit, it runs the test command, then the run
# command with the offscreen Qt platform, and says whether the window came up;
# last it builds the Debian package, installs it with apt, starts velmara from
# PATH in Japanese, and removes and purges it, saying what is left.
# Run it as root after any change to the dependencies, the build or the
# scripts. Usage: scripts/check-fresh.sh [--refresh] [--skip-tests] [--skip-package]
#                                          [--command CMD]
#   --refresh        make the cached base root anew
#   --skip-tests     no test command (quicker; not a full check)
#   --skip-package   no package check
#   --command CMD    only run CMD (as root, in the clone) in the fresh root,
#                    for one script's check, e.g. 'bash scripts/windows-deps.sh'
# Environment: VELMARA_CHECK_FRESH_CACHE (base root and logs, default
# /var/cache/velmara-check-fresh), VELMARA_CHECK_FRESH_WORK (where the root is
# made, default /var/tmp), VELMARA_CHECK_FRESH_HOLD (seconds the window must
# stay up, default 10).
set -euo pipefail

refresh=0
skip_tests=0
skip_package=0
command=""
while [ $# -gt 0 ]; do
  case "$1" in
    --refresh) refresh=1 ;;
    --skip-tests) skip_tests=1 ;;
    --skip-package) skip_package=1 ;;
    --command) [ $# -ge 2 ] || { echo "check-fresh: --command needs a command" >&2; exit 2; }; command=$2; shift ;;
    *) echo "usage: $0 [--refresh] [--skip-tests] [--skip-package] [--command CMD]" >&2; exit 2 ;;
  esac
  shift
done
if [ "$(id -u)" -ne 0 ]; then
  echo "check-fresh: run as root (it makes a root with chroot and mounts)" >&2
  exit 2
fi
for tool in mmdebstrap unshare chroot findmnt flock ip git; do
  command -v "$tool" > /dev/null || { echo "check-fresh: $tool is missing" >&2; exit 2; }
done

src=$(cd "$(dirname "$0")/.." && pwd)
cache=${VELMARA_CHECK_FRESH_CACHE:-/var/cache/velmara-check-fresh}
work_parent=${VELMARA_CHECK_FRESH_WORK:-/var/tmp}
hold=${VELMARA_CHECK_FRESH_HOLD:-10}
suite=bookworm
variant=minbase
started=$SECONDS

elapsed() {  # <seconds>
  printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
}

mkdir -p "$cache"
work=$(mktemp -d "$work_parent/velmara-check-fresh.XXXXXX")
root=$work/root
inner=""

# Everything mounted for the root lives in a private mount namespace and every
# process in a private PID namespace: ending the namespace's first process
# ends them all and drops the mounts. Anything still mounted under the root
# (it should not be) is unmounted before the root is removed.
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  if [ -n "$inner" ] && kill -0 "$inner" 2> /dev/null; then
    kill -TERM "$inner" 2> /dev/null || true
    wait "$inner" 2> /dev/null || true
  fi
  local left
  left=$(findmnt -rn -o TARGET | grep -F "$root/" | sort -r || true)
  for m in $left; do umount -l "$m" || true; done
  if findmnt -rn -o TARGET | grep -qF "$root/"; then
    echo "check-fresh: mounts remain under $root; not removing it" >&2
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The package sources and the apt settings this machine uses to reach them
# (expired snapshot Release files, a proxy) go into the root as they are.
sources=()
[ -s /etc/apt/sources.list ] && grep -q '^[[:space:]]*deb' /etc/apt/sources.list && sources+=(/etc/apt/sources.list)
for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && sources+=("$f")
done
if [ ${#sources[@]} -eq 0 ]; then
  echo "check-fresh: no package sources in /etc/apt" >&2
  exit 2
fi
aptconf=$work/apt.conf
apt-config dump | grep -E '^Acquire::(Check-Valid-Until|Check-Date|(https?|ftp)::Proxy|Proxy)' > "$aptconf" || true

# The base root is cached, keyed by what goes into it; it is made anew when
# its sources change, when asked, or after a week (security updates).
key=$( (echo "$suite $variant"; cat "${sources[@]}" "$aptconf") | sha256sum | cut -c1-12)
base=$cache/$suite-$variant-$key.tar
exec 9> "$cache/.lock"
flock 9
if [ "$refresh" -eq 1 ] || [ ! -s "$base" ] || [ -n "$(find "$base" -mtime +7)" ]; then
  echo "check-fresh: making the base root ($suite, $variant) from ${sources[*]}"
  rm -f "$cache/$suite-$variant-"*.tar
  mmdebstrap --variant="$variant" --mode=root --format=tar --aptopt="$aptconf" \
    "$suite" "$base.part" "${sources[@]}" > "$cache/mmdebstrap.log" 2>&1 || {
    echo "check-fresh: mmdebstrap failed; see $cache/mmdebstrap.log" >&2
    tail -20 "$cache/mmdebstrap.log" >&2
    exit 1
  }
  mv "$base.part" "$base"
fi
exec 9>&-

mkdir "$root"
tar -C "$root" -xf "$base"
[ ! -e /etc/resolv.conf ] || cp -L /etc/resolv.conf "$root/etc/resolv.conf"
commit=$(git -C "$src" rev-parse HEAD)
if [ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ]; then
  echo "check-fresh: note: uncommitted changes are not part of the check"
fi
git -C "$src" bundle create -q "$work/head.bundle" HEAD
git -c advice.detachedHead=false clone -q "$work/head.bundle" "$root/root/velmara"
echo "check-fresh: commit $(git -C "$src" log -1 --format='%h %s' "$commit")"

# Mounts, then one command as root in the root with a clean environment.
# With "net", the command gets a network of its own (loopback only), so that
# the run command's simulator port is private.
in_root() {  # <net|host> <log> <command>
  local net=()
  [ "$1" = net ] && net=(--net)
  unshare --mount --pid --fork --kill-child --propagation private "${net[@]}" \
    bash -s "$root" "$3" > "$2" 2>&1 << 'EOF' &
set -eu
root=$1
ip link set lo up 2> /dev/null || true
mount -t proc proc "$root/proc"
mount -t sysfs -o ro sysfs "$root/sys"
mount -t tmpfs -o mode=755,nosuid dev "$root/dev"
for node in null zero full random urandom tty; do
  touch "$root/dev/$node"
  mount --bind "/dev/$node" "$root/dev/$node"
done
# A devpts of its own: the tests open pseudo-terminals.
mkdir "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
# The command runs in the background of this script, where INT and QUIT are
# ignored: env gives them their default handling back.
exec chroot "$root" /usr/bin/env --default-signal=INT,QUIT -i HOME=/root TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  /bin/bash -c "$2" < /dev/null
EOF
  inner=$!
  local status=0
  wait "$inner" || status=$?
  inner=""
  return "$status"
}

result=0
if [ -n "$command" ]; then
  echo "check-fresh: $command, log $cache/command.log"
  phase=$SECONDS
  command_status=0
  in_root host "$cache/command.log" "cd /root/velmara && $command" || command_status=$?
  echo "check-fresh: the command took $(elapsed $((SECONDS - phase))), exit status $command_status"
  tail -5 "$cache/command.log"
  exit "$command_status"
fi
if [ "$skip_tests" -eq 0 ]; then
  echo "check-fresh: test command (bash scripts/test.sh), log $cache/test.log"
  phase=$SECONDS
  test_status=0
  in_root host "$cache/test.log" 'cd /root/velmara && bash scripts/test.sh' || test_status=$?
  echo "check-fresh: test command took $(elapsed $((SECONDS - phase))), exit status $test_status"
  grep -E '^== |tests passed' "$cache/test.log" | grep -B1 'tests passed' | grep -v '^--$' || true
  echo "check-fresh: last line of the test command: $(grep -v '^[[:space:]]*$' "$cache/test.log" | tail -1)"
  [ "$test_status" -eq 0 ] || { tail -30 "$cache/test.log"; result=1; }
fi

# The run command in the background; the window counts as up once the
# program has run for $hold seconds on the offscreen platform. The program
# is then ended, and with it the run command and its simulator.
cat > "$root/root/check-window.sh" << EOF
hold=$hold
EOF
cat >> "$root/root/check-window.sh" << 'EOF'
cd /root/velmara
QT_QPA_PLATFORM=offscreen bash scripts/run.sh > /root/run.log 2>&1 &
runner=$!
app_pid() {
  local d
  for d in /proc/[0-9]*; do
    [ "$(cat "$d/comm" 2> /dev/null)" = velmara ] && { echo "${d#/proc/}"; return 0; }
  done
  return 1
}
app=""
while kill -0 "$runner" 2> /dev/null; do
  app=$(app_pid) && break
  sleep 1
done
if [ -z "$app" ]; then
  wait "$runner" && status=0 || status=$?
  cat /root/run.log
  echo "window: not up; the run command ended (status $status) before the program started"
  exit 1
fi
for _ in $(seq "$hold"); do
  sleep 1
  if ! kill -0 "$app" 2> /dev/null; then
    cat /root/run.log
    echo "window: not up; the program ended within $hold s"
    exit 1
  fi
done
platform=$(grep -o 'platforms/libq[a-z]*\.so' "/proc/$app/maps" | sort -u | sed 's|.*/||' | paste -sd ' ')
kill -TERM "$app"
wait "$runner" 2> /dev/null || true
cat /root/run.log
echo "window: up for $hold s (platform plugin: ${platform:-none})"
EOF

echo "check-fresh: run command (QT_QPA_PLATFORM=offscreen bash scripts/run.sh), log $cache/run.log"
phase=$SECONDS
run_status=0
# Its first step, the packages, needs the network; the rest runs with a
# loopback of its own (the simulator listens on a fixed port).
if ! in_root host "$cache/run-deps.log" 'cd /root/velmara && bash scripts/install-deps.sh run'; then
  run_status=1
  echo "window: not up; the run command's packages failed to install (see $cache/run-deps.log)" > "$cache/run.log"
else
  in_root net "$cache/run.log" 'bash /root/check-window.sh' || run_status=$?
fi
echo "check-fresh: run command took $(elapsed $((SECONDS - phase)))"
grep '^window:' "$cache/run.log" || echo "window: not up (see $cache/run.log)"
[ "$run_status" -eq 0 ] || { tail -30 "$cache/run.log"; result=1; }

# The package: built from the release build the run command made, installed
# with apt as a user would, started from PATH, then removed and purged.
cat > "$root/root/check-package.sh" << EOF
hold=$hold
EOF
cat >> "$root/root/check-package.sh" << 'EOF'
set -u
cd /root/velmara
bash scripts/package.sh || { echo "package: not built"; exit 1; }
deb=$(ls -t build/release/velmara_*.deb | head -1)
apt-get install -y -q "./$deb" > /root/apt-install.log 2>&1 || { cat /root/apt-install.log; echo "package: apt could not install it"; exit 1; }
echo "package: installed $(dpkg-query -W -f='${Package} ${Version}' velmara)"
dpkg -L velmara | sort > /root/package-files.txt
ls -ld /var/lib/velmara /var/lib/velmara/registry.db
echo "package: velmara on PATH is $(command -v velmara)"
cd /tmp
QT_QPA_PLATFORM=offscreen LC_ALL=ja_JP.UTF-8 velmara > /root/velmara.log 2>&1 &
app=$!
for _ in $(seq "$hold"); do
  sleep 1
  kill -0 "$app" 2> /dev/null || { cat /root/velmara.log; echo "package: velmara ended within $hold s"; exit 1; }
done
pack=$(grep -o '/[^ ]*Japanese.so' "/proc/$app/maps" | sort -u)
kill -TERM "$app"; wait "$app" 2> /dev/null
[ -n "$pack" ] || { echo "package: the Japanese pack was not loaded"; exit 1; }
echo "window: up for $hold s from PATH, pack $pack"
if command -v velmara-cli > /dev/null; then
  velmara-cli --help > /dev/null && echo "package: velmara-cli --help works" || { echo "package: velmara-cli --help failed"; exit 1; }
fi
apt-get remove -y -q velmara > /root/apt-remove.log 2>&1 || { cat /root/apt-remove.log; exit 1; }
left=$(while read -r f; do [ -d "$f" ] || [ ! -e "$f" ] || echo "$f"; done < /root/package-files.txt)
[ -z "$left" ] || { echo "package: files left after removal: $left"; exit 1; }
echo "package: removed; left: $(find /var/lib/velmara 2> /dev/null | paste -sd ' ')"
apt-get purge -y -q velmara > /root/apt-purge.log 2>&1 || { cat /root/apt-purge.log; exit 1; }
[ ! -e /var/lib/velmara ] || { echo "package: /var/lib/velmara left after purge"; exit 1; }
echo "package: purged; nothing left"
EOF
if [ "$skip_package" -eq 0 ]; then
  echo "check-fresh: package (scripts/package.sh, apt install, velmara from PATH, remove, purge), log $cache/package.log"
  phase=$SECONDS
  package_status=0
  in_root host "$cache/package.log" 'bash /root/check-package.sh' || package_status=$?
  echo "check-fresh: package check took $(elapsed $((SECONDS - phase))), exit status $package_status"
  grep -E '^(package|window):|^[WE]: ' "$cache/package.log" || true
  [ "$package_status" -eq 0 ] || { tail -30 "$cache/package.log"; result=1; }
fi

echo "check-fresh: $([ "$result" -eq 0 ] && echo passed || echo FAILED) in $(elapsed $((SECONDS - started)))"
exit "$result"
