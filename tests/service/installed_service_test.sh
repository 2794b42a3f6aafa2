#!/usr/bin/env bash
# The flash service installed, as the package lays it out: its state in /var/lib/zentrel
# and its trusted keys in /etc/zentrel/trusted-keys, whatever its clients' own. A test
# user's update through it and the administrator's own in-process run of the installed
# program land in one history, which root's zentrel-history reads; a program its keys
# do not take is refused. Writable layers over /var/lib and /etc in a mount namespace of
# the test's own keep the machine's own untouched.
#   installed_service_test.sh BIN_DIR SOURCE_DIR
set -euo pipefail
bin=$1
source_dir=$2
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root to start a system bus and polkitd"
for tool in dbus-daemon /usr/lib/polkit-1/polkitd pkcheck systemd-socket-activate unshare setpriv openssl python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
if [ -z "${ZENTREL_IN_NAMESPACE:-}" ]; then
  ZENTREL_IN_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi
layers=$(mktemp -d "${TMPDIR:-/tmp}/zentrel-layers.XXXXXX")
for folder in /var/lib /etc; do
  name=$(basename "$folder")
  mkdir -p "$layers/$name/upper" "$layers/$name/work"
  mount -t overlay overlay -o "lowerdir=$folder,upperdir=$layers/$name/upper,workdir=$layers/$name/work" "$folder" ||
    { rm -rf "$layers"; skip "no overlay mounts here"; }
done
rm -rf /var/lib/zentrel /etc/zentrel  # the machine's own, hidden in this namespace only

# shellcheck source=tests/service/service_world.sh
. "$source_dir/tests/service/service_world.sh"
trap 'cleanup; rm -rf "$layers"' EXIT

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/maker.pem" 2>/dev/null
mkdir -p /etc/zentrel/trusted-keys
openssl pkey -in "$work/maker.pem" -pubout -out /etc/zentrel/trusted-keys/maker.pem
chmod 755 /etc/zentrel /etc/zentrel/trusted-keys
chmod 644 /etc/zentrel/trusted-keys/maker.pem

# The installed tree: the program folder with the service, the driver and an update
# program, the tools in bin/.
usr=$work/usr
mkdir -p "$usr/lib/zentrel" "$usr/bin" "$work/program"
cp "$bin/zentrel-flashd" "$bin/flash.sys" "$usr/lib/zentrel/"
cp "$bin/zentrel-history" "$usr/bin/"
"$bin/zentrel-mkrom" machine --layout corvane --out "$work/machine" > /dev/null
"$bin/zentrel-combine" --image "$work/machine/new.bin" --sign "$work/maker.pem" --out "$work/program/signed" > /dev/null
"$bin/zentrel-combine" --image "$work/machine/new.bin" --out "$work/program/unsigned" > /dev/null
cp "$work/program/signed" "$usr/lib/zentrel/update"
cp "$work/machine/rom.bin" "$work/original.bin"
mkdir -p "$work/root-user"
chmod -R a+rwX "$work/machine" "$work/program" "$work/root-user"
restore_rom() { cp "$work/original.bin" "$work/machine/rom.new" && mv "$work/machine/rom.new" "$work/machine/rom.bin"; }

# The installed service, with nothing of its state named in its environment.
socket="$work/flash.socket"
env -u ZENTREL_SYSTEM_ROOT systemd-socket-activate -l "$socket" --setenv=ZENTREL_MACHINE="$work/machine" \
  --setenv=DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" "$usr/lib/zentrel/zentrel-flashd" > "$work/flashd.log" 2>&1 &
pids+=("$!")
wait_for "[ -S '$socket' ]"
chmod 666 "$socket"

# The user's run keeps a system root of its own with no trusted keys: the policy is the
# service's.
as_user() {
  set +e
  out=$(setpriv --reuid=zentreltest --regid=64123 --init-groups env -i PATH=/usr/bin:/bin \
        ZENTREL_FLASH_SOCKET="$socket" ZENTREL_SYSTEM_ROOT="$work/root-user" "$@" 2>&1)
  status=$?
  set -e
}
as_user "$work/program/unsigned" /SILENT
[ "$status" = 128 ] && grep -q "the flash service does not trust this update program" <<< "$out" ||
  fail "the unsigned program through the installed service: status $status: $out"
cmp -s "$work/machine/rom.bin" "$work/original.bin" || fail "the unsigned program changed the ROM"
as_user "$work/program/signed" /SILENT
[ "$status" = 0 ] || fail "the user's update through the installed service: status $status: $out"

# The administrator's own run of the installed program, in its own process.
restore_rom
env -u ZENTREL_SYSTEM_ROOT -u ZENTREL_FLASH_SOCKET -u XDG_STATE_HOME HOME="$work/home" ZENTREL_MACHINE="$work/machine" \
  "$usr/lib/zentrel/update" /SILENT > "$work/root.log" 2>&1 || fail "the administrator's update failed: $(cat "$work/root.log")"

# One history, in /var/lib/zentrel, read by root's installed zentrel-history.
env -u ZENTREL_SYSTEM_ROOT HOME="$work/home" "$usr/bin/zentrel-history" --json > "$work/history.json" ||
  fail "zentrel-history read no history"
python3 - "$work/history.json" <<'PY' || fail "the history is not the one of both: $(cat "$work/history.json")"
import json, sys
runs = json.load(open(sys.argv[1]))
updated = [(r["user"], r["backup"].startswith("/var/lib/zentrel/backups/")) for r in runs if r.get("outcome") == "updated"]
assert updated == [("zentreltest", True), ("root", True)], updated
PY
[ ! -e "$work/root-user/history.jsonl" ] && [ ! -e "$work/root-user/backups" ] ||
  fail "the user's run kept records of its own"
echo "PASS"
