#!/usr/bin/env bash
# The window on Wayland, under Debian's weston running headless: with Qt's Wayland
# platform plugin the main window is shown there; with the plugin hidden (a mount
# namespace of the test's own lays a copy of Qt's platform plugins without it over the
# real folder) the run says so in one line before anything starts and goes on on the
# terminal, never ending with 134.
#   wayland_display_test.sh BIN_DIR
set -euo pipefail
bin=$1
skip() { echo "SKIP: $*"; exit 77; }
command -v weston >/dev/null || skip "weston is not installed"
[ -e "$bin/zentrel-qt.so" ] || skip "this build has no window module"
plugin=$(dpkg -L qt6-wayland 2>/dev/null | grep '/platforms/libqwayland-generic.so$' | head -n1 || true)
[ -n "$plugin" ] || skip "Qt's Wayland platform plugin (qt6-wayland) is not installed"
platforms=$(dirname "$plugin")
if [ -z "${ZENTREL_IN_NAMESPACE:-}" ]; then
  [ "$(id -u)" = 0 ] && command -v unshare >/dev/null || skip "needs root and unshare to hide the plugin"
  ZENTREL_IN_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zentrel-wayland.XXXXXX")
weston_pid=
cleanup() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# A test stopped from outside (a timeout) still ends what it started.
trap 'exit 1' TERM INT HUP
fail() { echo "FAIL: $*"; echo "--- weston"; tail -20 "$work/weston.log"; exit 1; }

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --socket=zentrel-wayland --idle-time=0 > "$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 300); do
  [ -S "$XDG_RUNTIME_DIR/zentrel-wayland" ] && break
  kill -0 "$weston_pid" 2>/dev/null || fail "weston ended"
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/zentrel-wayland" ] || fail "weston made no socket"

# A machine and its update program with the driver and the window module beside it.
"$bin/zentrel-mkrom" machine --layout corvane --out "$work/machine" > /dev/null
mkdir "$work/program"
"$bin/zentrel-combine" --image "$work/machine/new.bin" --out "$work/program/update" > /dev/null
cp "$bin/flash.sys" "$bin/zentrel-qt.so" "$work/program/"
cp "$work/machine/rom.bin" "$work/original.bin"

# One interactive run on the Wayland display: OK to update, then no restart.
run() {
  cp "$work/original.bin" "$work/machine/rom.bin"
  rm -f "$work/machine/events.log"
  set +e
  printf 'OK\nCancel\n' | env -u DISPLAY -u QT_QPA_PLATFORM -u ZENTREL_UI WAYLAND_DISPLAY=zentrel-wayland \
    XDG_SESSION_TYPE=wayland ZENTREL_DEBUG=1 ZENTREL_EXIT_WHEN_SHOWN=1 "$@" \
    ZENTREL_MACHINE="$work/machine" ZENTREL_SYSTEM_ROOT="$work/root-$RANDOM" \
    "$work/program/update" > "$work/out.log" 2> "$work/err.log"
  status=$?
  set -e
}

# With the plugin: the window is shown on weston, the terminal is not used.
for platform in "QT_QPA_PLATFORM=wayland" "XDG_CURRENT_DESKTOP=weston"; do
  run "$platform"
  [ "$status" = 0 ] || fail "with the plugin ($platform): status $status: $(cat "$work/err.log")"
  grep -q 'main window shown' "$work/err.log" || fail "with the plugin ($platform): no window shown: $(cat "$work/err.log")"
  ! grep -q 'going on on the terminal' "$work/err.log" || fail "with the plugin ($platform): went to the terminal"
done

# Without it: one line, before the driver is brought up; the update goes on on the terminal.
mkdir "$work/platforms"
for file in "$platforms"/*; do
  case $(basename "$file") in libqwayland*) ;; *) cp -a "$file" "$work/platforms/" ;; esac
done
mount --bind "$work/platforms" "$platforms"
[ ! -e "$plugin" ] || fail "the plugin is still there"
for platform in "QT_QPA_PLATFORM=wayland" "XDG_CURRENT_DESKTOP=weston"; do
  run "$platform"
  [ "$status" != 134 ] || fail "without the plugin ($platform): the run aborted (134)"
  [ "$status" = 0 ] || fail "without the plugin ($platform): status $status: $(cat "$work/err.log")"
  [ "$(grep -c 'going on on the terminal' "$work/err.log")" = 1 ] ||
    fail "without the plugin ($platform): not one line: $(cat "$work/err.log")"
  note=$(grep -n 'going on on the terminal' "$work/err.log" | cut -d: -f1)
  driver=$(grep -n '^Init Driver' "$work/err.log" | head -n1 | cut -d: -f1)
  [ -n "$driver" ] && [ "$note" -lt "$driver" ] || fail "without the plugin ($platform): the line came after the driver"
  grep -q '== Zentrel V' "$work/out.log" || fail "without the plugin ($platform): the pages were not on the terminal"
  grep -q '^program ' "$work/machine/events.log" || fail "without the plugin ($platform): nothing was programmed"
done
echo "PASS"
