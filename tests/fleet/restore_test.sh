#!/usr/bin/env bash
# The update module's restore: after an update, `restore: true` writes the backup back
# through the program's --restore; in check mode it says so and writes nothing; a host
# with no backup fails with the program's reason. Usage: restore_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/fleet_world.sh"

make_program
make_host nb1
make_host nb2
write_inventory "$work/inventory.yml" nb1 nb2
# run_on HOST [MODULE ARGS] [ansible options]: the module alone on one host, the host's
# own root and machine in its environment (an ad-hoc run has no environment keyword).
run_on() {
  local host=$1 args=$2
  shift 2
  ZENTREL_SYSTEM_ROOT=$work/hosts/$host/root ZENTREL_MACHINE=$work/hosts/$host/machine \
    ansible "$host" -i "$work/inventory.yml" -m zentrel.bios.update \
    -a "program=$work/program/zentrel-update $args" "$@"
}

echo "== an update, then its backup put back"
run_on nb1 "" >"$work/update.log" 2>&1 || { cat "$work/update.log"; fail "the update failed"; }
rom_written nb1 || fail "nb1 was not updated"
cp "$work/hosts/nb1/machine/rom.bin" "$work/updated.bin"
run_on nb1 restore=true --check >"$work/check.log" 2>&1 ||
  { cat "$work/check.log"; fail "the restore's check failed"; }
cmp -s "$work/hosts/nb1/machine/rom.bin" "$work/updated.bin" || fail "the restore's check wrote the ROM"
grep -q 'CHANGED' "$work/check.log" || { cat "$work/check.log"; fail "check mode does not report the change to come"; }
run_on nb1 restore=true >"$work/restore.log" 2>&1 || { cat "$work/restore.log"; fail "the restore failed"; }
rom_written nb1 && fail "the ROM is not the backup: $(cat "$work/restore.log")"
grep -q '"outcome": "restored"' "$work/restore.log" || { cat "$work/restore.log"; fail "no restored outcome"; }
grep -q 'CHANGED' "$work/restore.log" || { cat "$work/restore.log"; fail "the restore is not a change"; }

echo "== a host with no backup fails with the reason"
status=0
run_on nb2 restore=true >"$work/none.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || { cat "$work/none.log"; fail "a restore without a backup passed"; }
grep -q '"status": 131' "$work/none.log" || { cat "$work/none.log"; fail "not the program's status"; }
rom_written nb2 && fail "nb2 was written"
echo "PASS"
