#!/usr/bin/env bash
# A BIOS rollout over 30 emulated notebooks with the real Ansible engine and the
# collection's playbook: a canary, then batches; a failing batch stops the rollout and
# the hosts after it keep their ROM; failures are named with their reasons; check mode
# writes nothing; a second run changes nothing. Usage: rollout_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/fleet_world.sh"

hosts=()
for i in $(seq -w 1 30); do hosts+=("nb$i"); done
make_program
for host in "${hosts[@]}"; do
  case $host in
    nb12) make_host "$host" --model QQ ;;  # not the image's model
    *) make_host "$host" ;;
  esac
done
add_fault nb07 CORRUPT_WRITE=0x1000  # the write stores a byte wrong: verify after write fails
write_inventory "$work/inventory.yml" "${hosts[@]}"
# The canary, then 10 %, 50 % and 100 % of 30: nb01 | nb02-nb04 | nb05-nb19 | nb20-nb30.
batches=(-e '{"zentrel_batches": ["10%", "50%", "100%"]}')
written=(nb01 nb02 nb03 nb04 nb05 nb06 nb08 nb09 nb10 nb11 nb13 nb14 nb15 nb16 nb17 nb18 nb19)
later=(nb20 nb21 nb22 nb23 nb24 nb25 nb26 nb27 nb28 nb29 nb30)
summary() { python3 -c 'import json,sys; print(" ".join(json.load(open(sys.argv[1]))["groups"][sys.argv[2]]))' "$@"; }
reason() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["hosts"][sys.argv[2]]["msg"])' "$@"; }

echo "== check mode: the rollout's verdicts, and no ROM written"
export ZENTREL_ROLLOUT_SUMMARY=$work/check-summary.json
status=0
rollout "$work/check.log" -i "$work/inventory.yml" "${batches[@]}" --check || status=$?
[ "$status" -ne 0 ] || { cat "$work/check.log"; fail "check mode passed although nb12's model differs"; }
for host in "${hosts[@]}"; do rom_written "$host" && fail "check mode wrote $host's ROM"; done
[ "$(summary "$work/check-summary.json" failed)" = nb12 ] || { cat "$work/check.log"; fail "check mode: failed hosts"; }
[[ "$(summary "$work/check-summary.json" "would update")" == "nb01 nb02 nb03 nb04 nb05 nb06 nb07 "* ]] ||
  fail "check mode: would update: $(summary "$work/check-summary.json" "would update")"
grep -q '^changed: \[nb05\]' "$work/check.log" || fail "check mode does not report nb05 as a change"

echo "== the rollout stops after the first failing batch"
export ZENTREL_ROLLOUT_SUMMARY=$work/summary.json
status=0
rollout "$work/rollout.log" -i "$work/inventory.yml" "${batches[@]}" || status=$?
[ "$status" -ne 0 ] || { cat "$work/rollout.log"; fail "the rollout passed although two hosts failed"; }
for host in "${written[@]}"; do
  rom_written "$host" || { cat "$work/rollout.log"; fail "$host was not updated"; }
  [ "$(recap "$host" changed "$work/rollout.log")" = 1 ] || fail "$host: not counted as changed"
done
for host in "${later[@]}" nb12; do
  rom_written "$host" && fail "$host was written although the rollout had stopped (or it was refused)"
done
for host in "${later[@]}"; do  # only the facts reached them
  [ "$(recap "$host" ok "$work/rollout.log")" = 1 ] || fail "$host was reached"
done
[ "$(summary "$work/summary.json" failed)" = "nb07 nb12" ] || { cat "$work/rollout.log"; fail "failed hosts"; }
[ "$(summary "$work/summary.json" "not reached")" = "${later[*]}" ] || fail "hosts not reached"
[ "$(summary "$work/summary.json" updated)" = "${written[*]}" ] || fail "updated hosts"
[[ "$(reason "$work/summary.json" nb12)" == *model* ]] || fail "nb12's reason: $(reason "$work/summary.json" nb12)"
[[ -n "$(reason "$work/summary.json" nb07)" ]] || fail "nb07 has no reason"
grep -q "ZENTREL ROLLOUT SUMMARY" "$work/rollout.log" || fail "no summary printed"
[ "$(recap nb07 failed "$work/rollout.log")" = 1 ] || fail "nb07 not failed in the recap"

echo "== without the failing hosts the rollout ends, and a second run changes nothing"
export ZENTREL_ROLLOUT_SUMMARY=$work/rest-summary.json
rollout "$work/rest.log" -i "$work/inventory.yml" "${batches[@]}" --limit 'all:!nb07:!nb12' ||
  { cat "$work/rest.log"; fail "the rollout of the healthy hosts failed"; }
for host in "${later[@]}"; do rom_written "$host" || fail "$host was not updated by the second rollout"; done
[ "$(summary "$work/rest-summary.json" current)" = "${written[*]}" ] || fail "hosts already current"
export ZENTREL_ROLLOUT_SUMMARY=$work/again-summary.json
rollout "$work/again.log" -i "$work/inventory.yml" "${batches[@]}" --limit 'all:!nb07:!nb12' ||
  { cat "$work/again.log"; fail "the repeated rollout failed"; }
grep -E '^nb[0-9]+ +: ' "$work/again.log" | grep -v 'changed=0' && fail "the repeated rollout changed a host"
[ "$(grep -cE '^nb[0-9]+ +: ok=' "$work/again.log")" = 28 ] || fail "the recap lacks hosts"
echo "PASS"
