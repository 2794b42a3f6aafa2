#!/usr/bin/env bash
# The update module's time-out holds only until the programming request: a run still
# waiting for its driver when the time is up is stopped and writes nothing; a run that
# has begun to program is waited for to its end, however long it takes, and reported.
# Usage: timeout_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/fleet_world.sh"

make_program
make_host slow-driver
make_host slow-flash
sed -i 's/^SERVICE_START_MS=.*/SERVICE_START_MS=8000/' "$work/hosts/slow-driver/machine/machine.ini"
sed -i 's/^PROGRAM_MS=.*/PROGRAM_MS=6000/' "$work/hosts/slow-flash/machine/machine.ini"
write_inventory "$work/inventory.yml" slow-driver slow-flash
# The check runs first with no limit; the time-out is the update's.
update() {
  local host=$1
  ZENTREL_SYSTEM_ROOT=$work/hosts/$host/root ZENTREL_MACHINE=$work/hosts/$host/machine \
    ansible "$host" -i "$work/inventory.yml" -m zentrel.bios.update \
    -a "program=$work/program/zentrel-update timeout=3"
}

echo "== a driver that has not started when the time is up: stopped, nothing written"
status=0
update slow-driver >"$work/driver.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || { cat "$work/driver.log"; fail "a run stopped before programming passed"; }
grep -q "did not begin to program within 3 seconds" "$work/driver.log" || { cat "$work/driver.log"; fail "reason"; }
rom_written slow-driver && fail "the stopped run wrote the ROM"

echo "== programming that outlasts the time-out: waited for and reported"
update slow-flash >"$work/flash.log" 2>&1 || { cat "$work/flash.log"; fail "the programming run was not waited for"; }
rom_written slow-flash || fail "the ROM was not written"
grep -q '"outcome": "updated"' "$work/flash.log" || { cat "$work/flash.log"; fail "no updated outcome"; }
echo "PASS"
