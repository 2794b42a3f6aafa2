#!/usr/bin/env bash
# The flash service holds the policy, not its clients: with trusted keys of its own it
# programs only bytes that are a program it trusts merged with the ROM it served to
# that client. A hand-made client (and the real updater with its own environment set
# against the policy) sends what the policy would refuse, each is refused with the
# table's status and its reason, and the ROM stays as it was byte for byte; two clients
# racing each other are held to what each was served; the service keeps the backups
# and the one history.
#   flash_policy_test.sh BIN_DIR SOURCE_DIR CLIENT
set -euo pipefail
bin=$1
source_dir=$2
client_program=$3
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root to start a system bus and polkitd"
for tool in dbus-daemon /usr/lib/polkit-1/polkitd pkcheck systemd-socket-activate unshare setpriv openssl; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
if [ -z "${ZENTREL_IN_NAMESPACE:-}" ]; then
  ZENTREL_IN_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi

# shellcheck source=tests/service/service_world.sh
. "$source_dir/tests/service/service_world.sh"

# The maker's key; a machine; the program signed with the key, the same unsigned, and
# a signed program of another image.
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/maker.pem" 2>/dev/null
openssl pkey -in "$work/maker.pem" -pubout -out "$work/maker.pub.pem"
"$bin/zentrel-mkrom" machine --layout corvane --out "$work/machine" > /dev/null
"$bin/zentrel-mkrom" image --layout corvane --version V1.30 --date 12/24/26 --out "$work/other.bin" > /dev/null
mkdir -p "$work/program"
"$bin/zentrel-combine" --image "$work/machine/new.bin" --sign "$work/maker.pem" --out "$work/program/signed" > /dev/null
"$bin/zentrel-combine" --image "$work/machine/new.bin" --out "$work/program/unsigned" > /dev/null
"$bin/zentrel-combine" --image "$work/other.bin" --sign "$work/maker.pem" --out "$work/program/other" > /dev/null
cp "$client_program" "$work/program/client"
chmod -R a+rwX "$work"
cp "$work/machine/rom.bin" "$work/original.bin"
original=$(sha256sum < "$work/original.bin")
restore_rom() { cp "$work/original.bin" "$work/machine/rom.new" && mv "$work/machine/rom.new" "$work/machine/rom.bin"; }
rom_is_original() { [ "$(sha256sum < "$work/machine/rom.bin")" = "$original" ]; }

# The service's own state folder and trusted keys: root's, writable by no one else.
mkdir -p "$work/service-root/trusted-keys"
chmod 755 "$work/service-root" "$work/service-root/trusted-keys"
install -m 644 "$work/maker.pub.pem" "$work/service-root/trusted-keys/maker.pem"
start_service "$work/machine" "$work/service-root"

as_user() {
  setpriv --reuid=zentreltest --regid=64123 --init-groups env -i PATH=/usr/bin:/bin \
    ZENTREL_FLASH_SOCKET="$socket" ZENTREL_SYSTEM_ROOT="$work/root-user" "$@"
}
# The hand-made client as the test user: status in $status, output in $out.
client() {
  set +e
  out=$(as_user "$work/program/client" "$@" 2>&1)
  status=$?
  set -e
}
programs() { grep -c '^program ' "$work/machine/events.log" || true; }
history_json() { ZENTREL_SYSTEM_ROOT="$work/service-root" "$bin/zentrel-history" --json; }

# What the policy refuses, each with the device call's error: bytes that are not the
# merge, a client from before the policy that sends no program, the program without its
# seal, the block of another program beside this one's bytes, and a restore of bytes
# that are none of the service's backups.
while read -r mode error reason; do
  client "$mode" "$work/program/signed" "$work/program/other"
  [ "$status" = 1 ] && grep -q "^error $error\$" <<< "$out" || fail "$mode: status $status, not error $error: $out"
  rom_is_original || fail "$mode changed the ROM"
  tr -d '\0' < "$work/flashd.log" | grep -q "refused to uid 64123 .*$reason" || fail "$mode: the service did not say '$reason'"
done <<'CASES'
differ 13 not the program's image merged
no-block 50 carries no update program
unsealed 577 not signed by a trusted key
other-block 13 not the program's image merged
restore 13 none of the service's backups
CASES
[ "$(programs)" = 0 ] || fail "a refused request reached the driver's programming"
# A refused programming request is in the history, with what was asked.
history_json | grep -q '"outcome": *"refused"' || fail "the history has no refused request"

# The real updater with its own environment set against the policy: a system root
# without trusted keys lets the unsigned program through its own loader, and the
# service refuses it with its reason and the status of a program refused for its
# signature (128), as the loader would have with the service's keys.
mkdir -p "$work/root-open/trusted-keys"
chmod -R a+rwX "$work/root-open"
set +e
out=$(setpriv --reuid=zentreltest --regid=64123 --init-groups env -i PATH=/usr/bin:/bin ZENTREL_FLASH_SOCKET="$socket" \
      ZENTREL_SYSTEM_ROOT="$work/root-open" ZENTREL_MACHINE="$work/root-open" "$work/program/unsigned" /SILENT 2>&1)
status=$?
set -e
[ "$status" = 128 ] || fail "the unsigned program through the service: status $status, not 128: $out"
grep -q "the flash service does not trust this update program" <<< "$out" || fail "no reason said: $out"
rom_is_original || fail "the unsigned program changed the ROM"

# The same client, honest, is served: the ROM is programmed and the service kept a
# verified backup of the ROM as it was.
client honest "$work/program/signed"
[ "$status" = 0 ] || fail "the honest client was refused: $out"
! rom_is_original || fail "the honest client's update left the ROM as it was"
history_json | grep -q '"outcome": *"updated"' || fail "the history has no update"

# Served digests per client: A reads the ROM; B (the real updater) reads, programs and
# reads back; then A's request, made from the ROM B replaced, is refused for A.
restore_rom
rm -f "$work/ready" "$work/go"
as_user "$work/program/client" honest "$work/program/signed" --wait "$work/ready" "$work/go" > "$work/a.log" 2>&1 &
a_pid=$!
pids+=("$a_pid")
wait_for "[ -e '$work/ready' ]"
set +e
out=$(as_user "$work/program/signed" /SILENT 2>&1)
status=$?
set -e
[ "$status" = 0 ] || fail "B's update: status $status: $out"
after_b=$(sha256sum < "$work/machine/rom.bin")
touch "$work/go"
set +e
wait "$a_pid"
a_status=$?
set -e
[ "$a_status" = 1 ] && grep -q '^error 1306$' "$work/a.log" || fail "A's stale request: status $a_status: $(cat "$work/a.log")"
[ "$(sha256sum < "$work/machine/rom.bin")" = "$after_b" ] || fail "A's stale request changed the ROM"
tr -d '\0' < "$work/flashd.log" | grep -q "refused to uid 64123 .*the ROM changed since it was read" ||
  fail "the service did not say the ROM changed"

# The same with two real updaters: A, on the terminal, has read the ROM and waits at
# its question; B updates silently; then A is told OK, and its request is refused.
restore_rom
mkfifo "$work/a-answers"
chmod 666 "$work/a-answers"
as_user env ZENTREL_UI=terminal ZENTREL_SYSTEM_ROOT="$work/root-a" "$work/program/signed" \
  < "$work/a-answers" > "$work/a-real.log" 2>&1 &
a_pid=$!
pids+=("$a_pid")
exec 7> "$work/a-answers"
wait_for "grep -q 'Are you sure you want to update the BIOS ?' '$work/a-real.log'"
set +e
out=$(as_user env ZENTREL_SYSTEM_ROOT="$work/root-b" "$work/program/signed" /SILENT 2>&1)
status=$?
set -e
[ "$status" = 0 ] || fail "B's silent update: status $status: $out"
after_b=$(sha256sum < "$work/machine/rom.bin")
printf 'OK\nOK\n' >&7
exec 7>&-
set +e
wait "$a_pid"
a_status=$?
set -e
[ "$a_status" = 149 ] && grep -q "the ROM changed since it was read" "$work/a-real.log" ||
  fail "A's update after B's: status $a_status: $(cat "$work/a-real.log")"
[ "$(sha256sum < "$work/machine/rom.bin")" = "$after_b" ] || fail "A's stale update changed the ROM"

# Another client only reading meanwhile makes no one's read stale: A reads, B checks,
# A programs.
restore_rom
rm -f "$work/ready" "$work/go"
as_user "$work/program/client" honest "$work/program/signed" --wait "$work/ready" "$work/go" > "$work/a.log" 2>&1 &
a_pid=$!
pids+=("$a_pid")
wait_for "[ -e '$work/ready' ]"
as_user "$work/program/signed" --check > "$work/b.log" 2>&1 || fail "B's check failed: $(cat "$work/b.log")"
touch "$work/go"
wait "$a_pid" || fail "A was refused after a mere read by B: $(cat "$work/a.log")"

# Four updaters of the test user, each with a system root of its own, started at once
# through the service: one writes; every other was served the ROM that one replaced and
# is refused (149, the ROM changed since it was read), or read it after the write and
# finds the update not newer (145). The ROM is the update's.
restore_rom
updates_recorded() { history_json | grep -c '"outcome": *"updated"' || true; }
updates_before=$(updates_recorded)
mkdir -p "$work/racers"
chmod 777 "$work/racers"
racers=()
for i in 1 2 3 4; do
  as_user env ZENTREL_SYSTEM_ROOT="$work/racers/root-$i" "$work/program/signed" /SILENT > "$work/racers/$i.log" 2>&1 &
  racers+=("$!")
  pids+=("$!")
done
statuses=()
for pid in "${racers[@]}"; do
  set +e
  wait "$pid"
  statuses+=("$?")
  set -e
done
winners=0
for i in 0 1 2 3; do
  case "${statuses[$i]}" in
    0) winners=$((winners + 1)) ;;
    145) ;;
    149) grep -q "the ROM changed since it was read\|being programmed by another process" "$work/racers/$((i + 1)).log" ||
           fail "racer $((i + 1)) failed for another reason: $(cat "$work/racers/$((i + 1)).log")" ;;
    *) fail "racer $((i + 1)) ended ${statuses[$i]}: $(cat "$work/racers/$((i + 1)).log")" ;;
  esac
done
[ "$winners" = 1 ] || fail "$winners racers wrote (statuses ${statuses[*]})"
[ "$(updates_recorded)" = $((updates_before + 1)) ] || fail "the history does not hold the one update of the race"
echo "racers ended ${statuses[*]}"

# A backup of the service's own may be written back through it: the last update's,
# which is the ROM as it was.
backup=$(history_json | sed -n 's/.*"backup": *"\([^"]*\)".*/\1/p' | tail -1)
[ -n "$backup" ] && cmp -s "$backup" "$work/original.bin" || fail "the last backup is not the ROM as it was: $backup"
! rom_is_original || fail "the ROM was not updated before the write-back"
client write-back "$work/program/signed" "$backup"
[ "$status" = 0 ] || fail "the service's own backup was not written back: $out"
rom_is_original || fail "the write-back did not put the ROM back"
# Both restores are in the service's one history: the refused one, and this one naming
# a backup of the service's that holds the bytes written back (the ROM as it was was
# backed up more than once).
restored=$(history_json | python3 -c '
import json, sys
runs = [r for r in json.load(sys.stdin) if r.get("run") == "restore" and r.get("user") == "zentreltest"]
assert [r["outcome"] for r in runs] == ["refused", "restored"], runs
print(runs[1]["backup"])
') || fail "the service's history does not hold the restores"
[[ "$restored" == "$work/service-root/backups/"* ]] && cmp -s "$restored" "$work/original.bin" ||
  fail "the restore's record names $restored, not a backup of the ROM written back"
# Every layout's merge is the updater's own: the real updater through the service
# leaves the ROM as the administrator's in-process run of the same program leaves its
# copy of the machine.
for layout in award phoenix; do
  "$bin/zentrel-mkrom" machine --layout "$layout" --out "$work/$layout" > /dev/null
  "$bin/zentrel-combine" --image "$work/$layout/new.bin" --sign "$work/maker.pem" --out "$work/program/$layout" > /dev/null
  cp -r "$work/$layout" "$work/$layout-reference"
  cp "$bin/flash.sys" "$work/program/"
  ZENTREL_MACHINE="$work/$layout-reference" ZENTREL_SYSTEM_ROOT="$work/$layout-reference-root" \
    "$work/program/$layout" /SILENT > "$work/$layout-reference.log" 2>&1 || fail "$layout: the in-process update failed"
  rm "$work/program/flash.sys"
  chmod -R a+rwX "$work/$layout" "$work/program"
  mkdir -p "$work/$layout-root/trusted-keys"
  install -m 644 "$work/maker.pub.pem" "$work/$layout-root/trusted-keys/maker.pem"
  start_service "$work/$layout" "$work/$layout-root" "$layout"
  set +e
  out=$(as_user "$work/program/$layout" /SILENT 2>&1)
  status=$?
  set -e
  [ "$status" = 0 ] || fail "$layout through the service: status $status: $out"
  cmp -s "$work/$layout/rom.bin" "$work/$layout-reference/rom.bin" || fail "$layout: the ROM differs from the in-process update"
done

# The service killed while the driver programs: its restart serves the next update,
# and the run it left unfinished is recorded as interrupted, with the ROM as found.
"$bin/zentrel-mkrom" machine --layout corvane --program-ms 1500 --out "$work/slow" > /dev/null
chmod -R a+rwX "$work/slow"
mkdir -p "$work/slow-root/trusted-keys"
install -m 644 "$work/maker.pub.pem" "$work/slow-root/trusted-keys/maker.pem"
start_service "$work/slow" "$work/slow-root" slow
as_user "$work/program/signed" /SILENT > "$work/killed-service.log" 2>&1 &
client_pid=$!
pids+=("$client_pid")
# Killed once its intent is kept, while the driver spends PROGRAM_MS (watched through
# the history, not by taking the chip's lock, which would make the driver find it busy).
wait_for "grep -q '\"entry\":\"intent\"' '$work/slow-root/history.jsonl' 2>/dev/null"
kill -KILL "$service_pid"
wait "$client_pid" 2>/dev/null || true
start_service "$work/slow" "$work/slow-root" slow-again
set +e
out=$(as_user "$work/program/signed" /SILENT 2>&1)
status=$?
set -e
[ "$status" = 0 ] || fail "the restarted service did not serve the update: status $status: $out"
ZENTREL_SYSTEM_ROOT="$work/slow-root" "$bin/zentrel-history" --json > "$work/slow.json"
grep -q '"outcome": *"interrupted"' "$work/slow.json" || fail "the killed run is not recorded as interrupted"
grep -q '"romFound": *"old"' "$work/slow.json" || fail "the interrupted run does not say the ROM was found old"

# A state folder with no room for the backup: nothing is programmed, the client is told
# why in the table's terms, and the service's log names the cause.
mkdir -p "$work/full-root"
mount -t tmpfs -o size=256k tmpfs "$work/full-root"
mkdir -p "$work/full-root/trusted-keys"
install -m 644 "$work/maker.pub.pem" "$work/full-root/trusted-keys/maker.pem"
restore_rom
start_service "$work/machine" "$work/full-root" full
programs_before=$(programs)
set +e
out=$(as_user "$work/program/signed" /SILENT 2>&1)
status=$?
set -e
[ "$status" = 149 ] && grep -q "the flash service could not keep the backup or the history" <<< "$out" ||
  fail "a full state folder: status $status: $out"
rom_is_original || fail "a full state folder let the ROM be programmed"
[ "$(programs)" = "$programs_before" ] || fail "a full state folder let the request reach the driver"
tr -d '\0' < "$work/full.log" | grep -q "cannot write the ROM backup .*No space left on device" ||
  fail "the service did not name the full disk: $(tr -d '\0' < "$work/full.log")"
ls "$work/full-root/backups" 2>/dev/null | grep -q . && fail "a partial backup was left: $(ls "$work/full-root/backups")"
kill -KILL "$service_pid"
wait "$service_pid" 2>/dev/null || true
umount "$work/full-root"

# A write that leaves the chip damaged, through the service: the service's history says
# so, and the user is told where the backup is, though the run kept none of its own.
"$bin/zentrel-mkrom" machine --layout corvane --set FAULTS.CORRUPT_WRITE=0x1234 --set FAULTS.CORRUPT_RESTORE=0x2345 \
  --out "$work/damaging" > /dev/null
chmod -R a+rwX "$work/damaging"
mkdir -p "$work/damaging-root/trusted-keys"
install -m 644 "$work/maker.pub.pem" "$work/damaging-root/trusted-keys/maker.pem"
start_service "$work/damaging" "$work/damaging-root" damaging
set +e
out=$(as_user "$work/program/signed" /SILENT 2>&1)
status=$?
set -e
[ "$status" = 149 ] || fail "the damaging write: status $status, not 149: $out"
grep -q "The flash service kept the backup: .zentrel-history --last., run by root, names it" <<< "$out" ||
  fail "the user was not told where the backup is: $out"
ZENTREL_SYSTEM_ROOT="$work/damaging-root" "$bin/zentrel-history" --last --json > "$work/damaged.json"
grep -q '"outcome": *"damaged"' "$work/damaged.json" || fail "the service's history does not say damaged: $(cat "$work/damaged.json")"
grep -q '"romDiffers"' "$work/damaged.json" || fail "the history does not say where the chip differs"
echo "PASS"
