#!/usr/bin/env bash
# An installed program keeps the machine's state where Linux keeps it: the
# administrator's run in /var/lib/zentrel (backups, history) with the trusted keys of
# /etc/zentrel/trusted-keys, one history for every administrator and every reader, the
# earlier per-user state left where it is and named. A mount namespace of the test's
# own lays writable layers over /var/lib and /etc, so the machine's own are never
# touched.
#   installed_state_test.sh BIN_DIR
set -euo pipefail
bin=$1
skip() { echo "SKIP: $*"; exit 77; }
if [ -z "${ZENTREL_IN_NAMESPACE:-}" ]; then
  [ "$(id -u)" = 0 ] && command -v unshare >/dev/null || skip "needs root and unshare for /var/lib and /etc of its own"
  ZENTREL_IN_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/zentrel-installed.XXXXXX")
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
for folder in /var/lib /etc; do
  name=$(basename "$folder")
  mkdir -p "$work/layers/$name/upper" "$work/layers/$name/work"
  mount -t overlay overlay -o "lowerdir=$folder,upperdir=$work/layers/$name/upper,workdir=$work/layers/$name/work" "$folder" ||
    skip "no overlay mounts here"
done
[ ! -e /var/lib/zentrel ] || rm -rf /var/lib/zentrel  # the machine's own, hidden in this namespace only
rm -rf /etc/zentrel

# The installed tree: the program folder lib/zentrel/ and the tools in bin/.
usr=$work/usr
mkdir -p "$usr/lib/zentrel" "$usr/bin"
cp "$bin/flash.sys" "$usr/lib/zentrel/"
cp "$bin/zentrel-history" "$usr/bin/"
"$bin/zentrel-mkrom" machine --layout corvane --out "$work/machine" > /dev/null
"$bin/zentrel-combine" --image "$work/machine/new.bin" --out "$usr/lib/zentrel/update" > /dev/null
cp "$work/machine/rom.bin" "$work/original.bin"

# The administrator's earlier state in the per-user place.
home=$work/home
mkdir -p "$home/.local/state/zentrel/backups"
echo '{"time":"2026-12-01T10:00:00Z","run":"update","outcome":"updated"}' > "$home/.local/state/zentrel/history.jsonl"
earlier=$(sha256sum < "$home/.local/state/zentrel/history.jsonl")

run_update() {
  cp "$work/original.bin" "$work/machine/rom.bin"
  set +e
  env -u ZENTREL_SYSTEM_ROOT -u XDG_STATE_HOME HOME="$home" ZENTREL_MACHINE="$work/machine" ZENTREL_UI=terminal \
    "$usr/lib/zentrel/update" /SILENT > "$work/out.log" 2> "$work/err.log"
  status=$?
  set -e
}

# The runs the machine's history holds, as zentrel-history reads them.
runs_recorded() {
  "$usr/bin/zentrel-history" --json --file /var/lib/zentrel/history.jsonl | grep -c '"run": *"update"' || true
}

run_update
[ "$status" = 0 ] || fail "the installed update ended with $status: $(cat "$work/err.log")"
[ -f /var/lib/zentrel/history.jsonl ] || fail "no history in /var/lib/zentrel"
[ "$(runs_recorded)" = 1 ] || fail "not one run in /var/lib/zentrel/history.jsonl"
ls /var/lib/zentrel/backups/*.bin > /dev/null 2>&1 || fail "no backup in /var/lib/zentrel/backups"
[ ! -e "$home/.local/state/zentrel/registry.reg" ] || fail "the run kept state in the per-user place"
grep -q "the history and backups of earlier runs are in $home/.local/state/zentrel/; this run keeps its own in /var/lib/zentrel/" \
  "$work/err.log" || fail "the earlier state is not named: $(cat "$work/err.log")"
[ "$(sha256sum < "$home/.local/state/zentrel/history.jsonl")" = "$earlier" ] || fail "the earlier history was changed"
[ -d "$home/.local/state/zentrel/backups" ] || fail "the earlier backups were moved"

# Another administrator (another home) adds to the same history.
home=$work/other-home
mkdir -p "$home"
run_update
[ "$status" = 0 ] || fail "the second administrator's update ended with $status"
[ "$(runs_recorded)" = 2 ] || fail "the second administrator's run is not in the one history"
! grep -q "earlier runs" "$work/err.log" || fail "a notice without earlier state"

# Every reader sees the one history: the administrator and another user.
"$usr/bin/zentrel-history" > "$work/history.txt" || fail "zentrel-history failed for root"
[ "$(grep -c 'update' "$work/history.txt")" -ge 2 ] || fail "root does not see both runs: $(cat "$work/history.txt")"
chmod -R a+rX "$work"
setpriv --reuid=nobody --regid=nogroup --clear-groups env -u ZENTREL_SYSTEM_ROOT HOME=/nonexistent \
  "$usr/bin/zentrel-history" --json > "$work/history.json" || fail "zentrel-history failed for another user"
[ "$(grep -o '"run": *"update"' "$work/history.json" | wc -l)" = 2 ] || fail "another user does not see both runs"

# The trusted keys are the machine's configuration: a key folder there makes an
# unsigned program refused, whatever the state folder holds.
mkdir -p /etc/zentrel/trusted-keys
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/key.pem" 2> /dev/null
openssl pkey -in "$work/key.pem" -pubout -out /etc/zentrel/trusted-keys/release.pub
run_update
[ "$status" != 0 ] || fail "an unsigned program was programmed with a key in /etc/zentrel/trusted-keys"
cmp -s "$work/machine/rom.bin" "$work/original.bin" || fail "the refused program changed the ROM"

# ZENTREL_SYSTEM_ROOT still decides for the administrator.
records=$(wc -l < /var/lib/zentrel/history.jsonl)
set +e
ZENTREL_SYSTEM_ROOT="$work/root" ZENTREL_MACHINE="$work/machine" "$usr/lib/zentrel/update" /SILENT > /dev/null 2>&1
status=$?
set -e
[ "$status" = 0 ] || fail "the run with ZENTREL_SYSTEM_ROOT ended with $status"
[ -f "$work/root/history.jsonl" ] || fail "ZENTREL_SYSTEM_ROOT was not the system root"
[ "$(wc -l < /var/lib/zentrel/history.jsonl)" = "$records" ] || fail "the run with ZENTREL_SYSTEM_ROOT wrote to /var/lib/zentrel"
echo "PASS"
