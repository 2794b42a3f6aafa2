# The world of the flash service's tests, sourced by each inside its own mount
# namespace: a work folder, a test user the polkit rules allow through its group, the
# project's policy file, a private system bus and the real polkitd; start_service
# starts zentrel-flashd as systemd's socket unit would.
#   . service_world.sh   (with $bin and $source_dir set)
work=$(mktemp -d "${TMPDIR:-/tmp}/zentrel-flashd.XXXXXX")
# polkitd and the test users reach the bus, the socket and the programs in here.
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  # The virtual desktop of a window test, and any other child of this shell, end too:
  # the wait below would otherwise wait for them.
  if declare -F stop_x_desktop > /dev/null; then stop_x_desktop; fi
  for pid in $(jobs -p); do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# A test stopped from outside (a timeout) still ends what it started.
trap 'exit 1' TERM INT HUP
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "--- $f"; tr -d '\0' < "$f" | tail -20; done; exit 1; }
# Polls a condition for up to 30 s.
wait_for() {
  for _ in $(seq 300); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for: $1"
}

# The test user, allowed by the rules through its group; nobody is refused.
cp /etc/passwd "$work/passwd"; cp /etc/group "$work/group"
echo "zentreltest:x:64123:64123:Zentrel test:/nonexistent:/usr/sbin/nologin" >> "$work/passwd"
echo "zentrel-flashers:x:64123:" >> "$work/group"
mount --bind "$work/passwd" /etc/passwd
mount --bind "$work/group" /etc/group

mkdir -p "$work/actions" "$work/rules"
cp /usr/share/polkit-1/actions/* "$work/actions/" 2>/dev/null || true
cp "$source_dir/packaging/polkit/org.zentrel.flash.policy" "$work/actions/"
cat > "$work/rules/50-zentrel-test.rules" <<'RULES'
polkit.addRule(function(action, subject) {
  if (action.id.indexOf("org.zentrel.flash.") == 0 && subject.isInGroup("zentrel-flashers"))
    return polkit.Result.YES;
});
RULES
mount --bind "$work/actions" /usr/share/polkit-1/actions
mkdir -p /etc/polkit-1/rules.d
mount --bind "$work/rules" /etc/polkit-1/rules.d

sed -e "s|<listen>.*</listen>|<listen>unix:path=$work/bus</listen>|" -e '/<pidfile>/d' \
    -e 's|<includedir>system.d</includedir>|<includedir>/usr/share/dbus-1/system.d</includedir>|' \
    /usr/share/dbus-1/system.conf > "$work/bus.conf"
dbus_pid=$(dbus-daemon --config-file="$work/bus.conf" --fork --print-pid)
pids+=("$dbus_pid")
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/bus"
/usr/lib/polkit-1/polkitd --no-debug > "$work/polkitd.log" 2>&1 &
pids+=("$!")
wait_for "dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true'"


# Starts the service on $work/NAME.socket (NAME: flash when not given) for the machine
# MACHINE with the state folder ROOT of its own (its backups, history and trusted
# keys); its output goes to $work/flashd.log, or $work/NAME.log for another NAME.
start_service() {
  local machine=$1 root=$2 name=${3:-flash}
  socket="$work/$name.socket"
  local log="$work/$name.log"
  [ "$name" != flash ] || log="$work/flashd.log"
  systemd-socket-activate -l "$socket" --setenv=ZENTREL_MACHINE="$machine" --setenv=ZENTREL_SYSTEM_ROOT="$root" \
    --setenv=DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" "$bin/zentrel-flashd" > "$log" 2>&1 &
  service_pid=$!
  pids+=("$service_pid")
  wait_for "[ -S '$socket' ]"
  # As the socket unit makes it: every user may connect, the service decides.
  chmod 666 "$socket"
}
