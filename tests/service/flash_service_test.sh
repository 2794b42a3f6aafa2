#!/usr/bin/env bash
# The flash service with the real parts: a private system bus, the real polkitd with
# rules of this test, zentrel-flashd started by systemd-socket-activate, and updaters
# run as a test user the rules allow and as one they do not. The bind mounts (polkit's
# actions and rules, a passwd and group that know the test user) live in a mount
# namespace of the test's own and vanish with it.
#   flash_service_test.sh BIN_DIR SOURCE_DIR
set -euo pipefail
bin=$1
source_dir=$2
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root to start a system bus and polkitd"
for tool in dbus-daemon /usr/lib/polkit-1/polkitd pkcheck systemd-socket-activate unshare setpriv; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
if [ -z "${ZENTREL_IN_NAMESPACE:-}" ]; then
  ZENTREL_IN_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi

# shellcheck source=tests/service/service_world.sh
. "$source_dir/tests/service/service_world.sh"

# A machine of 65 blocks, and an update program for it, readable by every user.
"$bin/zentrel-mkrom" machine --layout corvane --blocks 65 --program-ms 1500 --out "$work/machine" > /dev/null
mkdir -p "$work/program" "$work/reference"
"$bin/zentrel-combine" --image "$work/machine/new.bin" --out "$work/program/update" > /dev/null
cp -r "$work/machine" "$work/reference/machine"
chmod -R a+rwX "$work"
original=$(sha256sum < "$work/machine/rom.bin")
cp "$work/machine/rom.bin" "$work/original.bin"
# Puts the machine's ROM back as it was, so that the update is newer again.
restore_rom() { cp "$work/original.bin" "$work/machine/rom.new" && mv "$work/machine/rom.new" "$work/machine/rom.bin"; }

# The same update in the administrator's own process, as the reference for the bytes.
cp "$bin/flash.sys" "$work/reference/"
cp "$work/program/update" "$work/reference/update"
ZENTREL_MACHINE="$work/reference/machine" ZENTREL_SYSTEM_ROOT="$work/reference/root" \
  "$work/reference/update" /SILENT > "$work/reference.log" 2>&1 || fail "the in-process reference update failed"

start_service "$work/machine" "$work/service-root"

# Runs the update program as USER through the service: status in $status, output in $out.
# The machine it names for itself is not the one the service serves, and is never touched.
run_as() {
  local user=$1; shift
  set +e
  out=$(setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups env -i PATH=/usr/bin:/bin \
        ZENTREL_FLASH_SOCKET="$socket" ZENTREL_SYSTEM_ROOT="$work/root-$user" \
        ZENTREL_MACHINE="$work/reference/machine" "$work/program/update" "$@" 2>&1)
  status=$?
  set -e
}
programs() { grep -c '^program ' "$work/machine/events.log" || true; }

# Refused: nobody gets the one message and status 150, and the ROM is not read.
run_as nobody /SILENT
[ "$status" = 150 ] || fail "nobody: status $status, not 150: $out"
grep -q "Zentrel needs administrator rights to update the BIOS" <<< "$out" || fail "nobody: no rights message: $out"
[ "$(sha256sum < "$work/machine/rom.bin")" = "$original" ] || fail "nobody changed the ROM"
! grep -q 'GetROMData' "$work/machine/events.log" 2>/dev/null || fail "the ROM was read for nobody"
# Refused once: a refusal is not asked again (it would ask the user again).
[ "$(tr -d '\0' < "$work/flashd.log" | grep -c 'refused to uid 65534')" = 1 ] || fail "nobody was asked about more than once"

# Allowed: the test user updates the 65-block machine; the ROM ends as the
# administrator's own in-process run left its copy.
run_as zentreltest /SILENT
[ "$status" = 0 ] || fail "zentreltest: status $status: $out"
cmp -s "$work/machine/rom.bin" "$work/reference/machine/rom.bin" || fail "the ROM differs from the in-process update"
[ "$(programs)" = 1 ] || fail "expected one programming request"
grep -q '^program .*length=4259840' "$work/machine/events.log" || fail "the programming request was not of 65 blocks"
# The service kept the records, in its own state folder: the backup with its digest,
# and one history that root's zentrel-history reads; the user's run wrote none of its own.
ZENTREL_SYSTEM_ROOT="$work/service-root" "$bin/zentrel-history" --last --json > "$work/history.json" ||
  fail "root's zentrel-history read no history of the service"
grep -q '"outcome": *"updated"' "$work/history.json" || fail "the service's history has no update: $(cat "$work/history.json")"
grep -q '"user": *"zentreltest"' "$work/history.json" || fail "the history does not name the user served"
backup=$(sed -n 's/.*"backup": *"\([^"]*\)".*/\1/p' "$work/history.json")
[ -n "$backup" ] && cmp -s "$backup" "$work/original.bin" || fail "the service's backup is not the ROM as it was: $backup"
(cd "$(dirname "$backup")" && sha256sum -c --quiet "$(basename "$backup").sha256") || fail "the backup's digest does not hold"
[ ! -e "$work/root-zentreltest/history.jsonl" ] && [ ! -e "$work/root-zentreltest/backups" ] ||
  fail "the user's run wrote records of its own"

# A client killed while its programming request is inside the driver: the request
# completes, the chip's lock is released, and the next client is served.
restore_rom
setpriv --reuid=zentreltest --regid=64123 --init-groups env -i PATH=/usr/bin:/bin \
  ZENTREL_FLASH_SOCKET="$socket" ZENTREL_SYSTEM_ROOT="$work/root-killed" "$work/program/update" /SILENT \
  > "$work/killed.log" 2>&1 &
victim=$!
# The service has the whole request once it appends its intent; the driver then spends
# PROGRAM_MS on it. (Watched through the service's history, not by taking the chip's
# lock, which would make the driver find the chip busy.)
service_lines() { grep -c "\"entry\":\"$1\"" "$work/service-root/history.jsonl" || true; }
wait_for "[ \"\$(service_lines intent)\" = 2 ]"
kill -9 "$victim"
wait "$victim" 2>/dev/null || true
wait_for "[ \"\$(service_lines outcome)\" = 2 ]"
[ "$(programs)" = 2 ] || fail "the killed client's request did not reach the driver"
tr -d '\0' < "$work/service-root/history.jsonl" | tail -1 | grep -q '"outcome":"updated"' ||
  fail "the killed client's request is not recorded as an update"
cmp -s "$work/machine/rom.bin" "$work/reference/machine/rom.bin" || fail "the killed client's request did not complete whole"
restore_rom
run_as zentreltest --check
[ "$status" = 0 ] || fail "the next client was not served: status $status: $out"
run_as zentreltest /SILENT
[ "$status" = 0 ] || fail "the next update was not served: status $status: $out"
[ "$(programs)" = 3 ] || fail "expected a third programming request"

# A request frame cut off mid-body by a client that dies: the service goes on.
python3 - "$socket" <<'PY'
import socket, struct, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
s.sendall(struct.pack("<4I", 0x314C465A, 1, 0, 0))
reply = s.recv(32)
assert reply[:8] == struct.pack("<2I", 0x314C465A, 3) and reply[16:20] == struct.pack("<I", 1), reply
s.sendall(struct.pack("<4I", 0x314C465A, 2, 4096, 0) + b"\0" * 100)
s.close()
PY
# A refused client that sends a request anyway, with a body of 100 MiB announced: the
# service ends the connection without taking the body in.
setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 - "$socket" <<'PY' || fail "a refused client was served"
import socket, struct, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
s.sendall(struct.pack("<4I", 0x314C465A, 1, 0, 0))
reply = s.recv(32)
assert reply[16:24] == struct.pack("<2I", 0, 5), reply  # refused: ERROR_ACCESS_DENIED
s.sendall(struct.pack("<4I", 0x314C465A, 2, 100 << 20, 0))
s.settimeout(30)
assert s.recv(16) == b"", "the connection stayed open"
PY
restore_rom
run_as zentreltest --check
[ "$status" = 0 ] || fail "the service did not survive a cut-off frame: status $status: $out"

# A flood of idle connections: past the service's bound a connection is closed at once;
# once the flood goes, the next update is served.
/usr/bin/python3 - "$socket" <<'PY' || fail "the flood was not bounded"
import socket, sys, time
held = []
for _ in range(64):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(sys.argv[1])
    held.append(s)
extra = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
extra.connect(sys.argv[1])
extra.settimeout(30)
assert extra.recv(16) == b"", "a connection past the bound was kept"
PY
# The flood's threads end as their connections close: wait until an open is answered.
cat > "$work/answers.py" <<'PY'
import socket, struct, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
s.settimeout(5)
s.sendall(struct.pack("<4I", 0x314C465A, 1, 0, 0))
sys.exit(0 if len(s.recv(32)) == 32 else 1)
PY
wait_for "/usr/bin/python3 '$work/answers.py' '$socket' 2>/dev/null"
restore_rom
run_as zentreltest /SILENT
[ "$status" = 0 ] || fail "the update after the flood was not served: status $status: $out"
kill -0 "$service_pid" || fail "the service ended"

# The window as the test user on a virtual X server with a window manager: the ROM it
# shows was read through the service. With ZENTREL_SCREENSHOTS set its picture is kept
# there as desktop-user-window.png.
if [ -e "$bin/zentrel-qt.so" ] && command -v Xvfb >/dev/null && command -v xdotool >/dev/null &&
   command -v import >/dev/null; then
  # shellcheck source=scripts/x-desktop.sh
  . "$source_dir/scripts/x-desktop.sh"
  start_x_desktop || fail "no virtual X desktop"
  cp "$bin/zentrel-qt.so" "$work/program/"
  restore_rom
  reads_before=$(grep -c 'title=GetROMData' "$work/machine/events.log")
  setpriv --reuid=zentreltest --regid=64123 --init-groups env -i PATH=/usr/bin:/bin DISPLAY="$x_display" \
    ZENTREL_FLASH_SOCKET="$socket" ZENTREL_SYSTEM_ROOT="$work/root-window" "$work/program/update" \
    > "$work/window.log" 2>&1 < /dev/null &
  window_pid=$!
  pids+=("$window_pid")
  # Shown and painted: at least $1 windows of the program are up (the main window and
  # the question it asks first), and each picture holds more than a few colours.
  painted() {
    DISPLAY=$x_display xdotool search --onlyvisible --name '.' > "$work/windows.id" 2>/dev/null || return 1
    local count=0 id
    while read -r id; do
      [ "$(DISPLAY=$x_display xdotool getwindowname "$id")" = openbox ] && continue
      DISPLAY=$x_display import -window "$id" "$work/part.png" 2>/dev/null || return 1
      [ "$(identify -format %k "$work/part.png")" -gt 16 ] || return 1
      count=$((count + 1))
    done < "$work/windows.id"
    ((count >= $1))
  }
  wait_for "painted 2"
  # The picture: the part of the desktop the program's windows (and their frames) cover.
  read -r left top right bottom < <(while read -r id; do
      DISPLAY=$x_display xdotool getwindowgeometry --shell "$id"; echo END
    done < "$work/windows.id" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2}
      /^END/{ if (n++ == 0 || x < l) l = x; if (n == 1 || y < t) t = y; if (x + w > r) r = x + w; if (y + h > b) b = y + h }
      END { print l - 12, t - 40, r + 12, b + 12 }')
  DISPLAY=$x_display import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" "$work/window.png" ||
    fail "no picture of the desktop"
  (( $(grep -c 'title=GetROMData' "$work/machine/events.log") > reads_before )) || fail "the window read no ROM"
  [ "$(stat -c %U /proc/"$window_pid")" = zentreltest ] || fail "the window does not run as the test user"
  ! grep -q 'going on on the terminal' "$work/window.log" || fail "the window went to the terminal"
  if [ -n "${ZENTREL_SCREENSHOTS:-}" ]; then cp "$work/window.png" "$ZENTREL_SCREENSHOTS/desktop-user-window.png"; fi
  kill -KILL "$window_pid"
  wait "$window_pid" 2>/dev/null || true

  # Started as the launcher starts it (its Exec line, the updater found on the PATH), the
  # window runs as the user too and reads the ROM through the service.
  launcher=$source_dir/packaging/desktop/org.zentrel.Zentrel.desktop
  command=$(sed -n 's/^Exec=//p' "$launcher")
  mkdir -p "$work/launcher-bin"
  cp "$bin/zentrel" "$bin/zentrel-qt.so" "$work/launcher-bin/"
  chmod -R a+rX "$work/launcher-bin"
  reads_before=$(grep -c 'title=GetROMData' "$work/machine/events.log")
  setpriv --reuid=zentreltest --regid=64123 --init-groups env -i PATH="$work/launcher-bin:/usr/bin:/bin" \
    DISPLAY="$x_display" ZENTREL_FLASH_SOCKET="$socket" ZENTREL_SYSTEM_ROOT="$work/root-launcher" \
    sh -c "exec $command" > "$work/launcher.log" 2>&1 < /dev/null &
  launched=$!
  pids+=("$launched")
  # The updater alone carries no image: it says so in a box first.
  wait_for "painted 1"
  [ "$(stat -c %U /proc/"$launched")" = zentreltest ] || fail "the launcher's window does not run as the test user"
  (( $(grep -c 'title=GetROMData' "$work/machine/events.log") > reads_before )) || fail "the launcher's window read no ROM"
  kill -KILL "$launched"
  wait "$launched" 2>/dev/null || true
  stop_x_desktop
fi
echo "PASS"
