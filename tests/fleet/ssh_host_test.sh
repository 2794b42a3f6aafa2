#!/usr/bin/env bash
# The update module on a host reached over real SSH: Debian's sshd in a network
# namespace of the test's own, listening on loopback only, and a playbook run that
# updates the notebook behind it, so that the module runs on a managed host and not
# only on the controller. Usage: ssh_host_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
if [ -z "${ZENTREL_IN_NAMESPACE:-}" ]; then
  # A network of its own: nothing the test starts is reachable from outside it.
  if [ "$(id -u)" -ne 0 ] || ! unshare -n true 2>/dev/null; then
    echo "SKIP: needs root and network namespaces (unshare -n)"
    exit 0
  fi
  exec env ZENTREL_IN_NAMESPACE=1 timeout 300 unshare -n "$0" "$@"
fi
work=$(mktemp -d)
source "$(dirname "$0")/fleet_world.sh"
cleanup() {
  [ -f "$work/sshd.pid" ] && kill "$(cat "$work/sshd.pid")" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
ip link set lo up

echo "== sshd on 127.0.0.1:2222 with a key of the test's own"
mkdir -p /run/sshd "$work/ssh"
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/client_key"
cp "$work/ssh/client_key.pub" "$work/ssh/authorized_keys"
cat >"$work/ssh/sshd_config" <<CONFIG
Port 2222
ListenAddress 127.0.0.1
HostKey $work/ssh/host_key
AuthorizedKeysFile $work/ssh/authorized_keys
PidFile $work/sshd.pid
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
CONFIG
/usr/sbin/sshd -f "$work/ssh/sshd_config" -E "$work/sshd.log"
for _ in $(seq 100); do
  ssh -p 2222 -i "$work/ssh/client_key" -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null \
    -o BatchMode=yes -o ConnectTimeout=2 root@127.0.0.1 true 2>/dev/null && break
  [ -f "$work/sshd.pid" ] || { cat "$work/sshd.log"; fail "sshd did not start"; }
done
grep -q "Accepted publickey" "$work/sshd.log" || { cat "$work/sshd.log"; fail "sshd does not take the key"; }

make_program
make_host remote
make_host local
write_inventory "$work/inventory.yml" remote local
# The first host is the one behind sshd.
python3 - "$work/inventory.yml" "$work/ssh/client_key" <<'PY'
import sys
path, key = sys.argv[1:]
text = open(path).read().replace(
    "remote: {", "remote: {ansible_connection: ssh, ansible_host: 127.0.0.1, ansible_port: 2222, ansible_user: root, "
    "ansible_ssh_private_key_file: %s, ansible_ssh_common_args: '-o UserKnownHostsFile=/dev/null', " % key, 1)
open(path, "w").write(text)
PY
sessions_before=$(grep -c "Accepted publickey" "$work/sshd.log")
# A connection ansible keeps open from an earlier run (to an sshd of that run's) would
# carry this run's commands past this sshd: the test's connections are its own.
export ANSIBLE_SSH_CONTROL_PATH_DIR=$work/ssh-control

echo "== the rollout updates both hosts, the remote one through sshd"
export ZENTREL_ROLLOUT_SUMMARY=$work/summary.json
rollout "$work/rollout.log" -i "$work/inventory.yml" -e '{"zentrel_batches": ["100%"]}' ||
  { cat "$work/rollout.log"; fail "the rollout failed"; }
rom_written remote || fail "the remote host was not updated"
rom_written local || fail "the local host was not updated"
[ "$(recap remote changed "$work/rollout.log")" = 1 ] || fail "the remote host is not counted as changed"
(( $(grep -c "Accepted publickey" "$work/sshd.log") > sessions_before )) || fail "no SSH session reached the host"
python3 -c 'import json,sys; g=json.load(open(sys.argv[1]))["groups"]; sys.exit(g["updated"] != ["local", "remote"])' \
  "$work/summary.json" || fail "summary: $(cat "$work/summary.json")"
echo "PASS"
