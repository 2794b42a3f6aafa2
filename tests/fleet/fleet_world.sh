# Sourced by the fleet tests: a fleet of emulated notebooks, each with its own system
# root and machine folder, one update program for all, and Ansible pointed at the
# collection in contrib/ansible with all of its state inside the test's folder.
# Needs: build (the build folder), work (the test's own folder).
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bin=$build/bin
fail() { echo "FAIL: $*" >&2; exit 1; }
# Ansible refuses a standard input that is non-blocking, as a test runner may leave it.
exec </dev/null

export ANSIBLE_CONFIG=$source_dir/contrib/ansible/ansible.cfg
export ANSIBLE_COLLECTIONS_PATH=$source_dir/contrib/ansible
export ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp ANSIBLE_REMOTE_TEMP=$work/ansible/remote
export ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 ANSIBLE_HOST_KEY_CHECKING=False ANSIBLE_RETRY_FILES_ENABLED=False
export ZENTREL_UI=terminal
unset DISPLAY WAYLAND_DISPLAY

# The update program, from a sample machine's newer image, with flash.sys beside it.
make_program() {
  mkdir -p "$work/program"
  "$bin/zentrel-mkrom" machine --layout corvane --out "$work/sample" >/dev/null
  "$bin/zentrel-combine" --image "$work/sample/new.bin" --out "$work/program/zentrel-update" >/dev/null
  cp "$bin/flash.sys" "$work/program/"
}

# make_host NAME [mkrom options]: a notebook of the sample's model (or another), its
# ROM kept aside as it was, so that a test can tell a written ROM from an untouched one.
make_host() {
  local name=$1
  shift
  "$bin/zentrel-mkrom" machine --layout corvane --out "$work/hosts/$name/machine" --no-new-image "$@" >/dev/null
  mkdir -p "$work/hosts/$name/root"
  cp "$work/hosts/$name/machine/rom.bin" "$work/hosts/$name/rom-before.bin"
}

# add_fault NAME KEY=VALUE: a key of the machine's FAULTS section.
add_fault() {
  sed -i "/^\[FAULTS\]/a $2" "$work/hosts/$1/machine/machine.ini"
}

rom_written() { ! cmp -s "$work/hosts/$1/machine/rom.bin" "$work/hosts/$1/rom-before.bin"; }

# write_inventory FILE HOST...: local hosts, each with its own root and machine.
write_inventory() {
  local file=$1
  shift
  {
    echo "all:"
    echo "  children:"
    echo "    notebooks:"
    echo "      hosts:"
    for host in "$@"; do
      echo "        $host: {zroot: $work/hosts/$host/root, zmachine: $work/hosts/$host/machine}"
    done
    echo "  vars:"
    echo "    ansible_connection: local"
    echo "    ansible_python_interpreter: /usr/bin/python3"
    echo "    zentrel_program: $work/program/zentrel-update"
    echo '    zentrel_environment: {ZENTREL_SYSTEM_ROOT: "{{ zroot }}", ZENTREL_MACHINE: "{{ zmachine }}"}'
  } >"$file"
}

# rollout LOG [ansible-playbook options]: the collection's rollout playbook; its status.
rollout() {
  local log=$1
  shift
  local status=0
  ansible-playbook --forks 30 "$source_dir/contrib/ansible/rollout.yml" "$@" >"$log" 2>&1 || status=$?
  return $status
}

# The play recap's count of one kind (changed, failed, ...) for a host.
recap() {
  sed -n "s/^$1 *: .*$2=\([0-9]*\).*/\1/p" "$3"
}
