#!/usr/bin/env bash
# The collection's documentation as ansible-doc renders it, and its Python as the
# managed hosts' interpreter compiles it. Usage: module_docs_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/fleet_world.sh"

# plugin type, name, words its page must show
pages=(
  "module zentrel.bios.update program switches timeout allow_downgrade restore restart_requested version_before"
  "module zentrel.bios.facts program zentrel_bios zentrel_last_update"
  "callback zentrel.bios.rollout_summary summary_file ZENTREL_ROLLOUT_SUMMARY"
)
for page in "${pages[@]}"; do
  read -r type name words <<<"$page"
  ansible-doc -t "$type" "$name" >"$work/page.txt" 2>"$work/errors.txt" || { cat "$work/errors.txt"; fail "$name"; }
  grep -qi "warning\|error" "$work/errors.txt" && { cat "$work/errors.txt"; fail "ansible-doc warns on $name"; }
  for word in $words; do grep -q -- "$word" "$work/page.txt" || fail "$name's page lacks $word"; done
done
ansible-doc -t module -l zentrel.bios >"$work/list.txt" 2>&1
grep -q "zentrel.bios.update" "$work/list.txt" && grep -q "zentrel.bios.facts" "$work/list.txt" ||
  { cat "$work/list.txt"; fail "the collection's modules are not listed"; }
/usr/bin/python3 -m py_compile $(find "$source_dir/contrib/ansible" -name '*.py') || fail "the Python does not compile"
find "$source_dir/contrib/ansible" -name __pycache__ -prune -exec rm -rf {} +
ansible-playbook --syntax-check -i localhost, "$source_dir/contrib/ansible/rollout.yml" >"$work/syntax.txt" 2>&1 ||
  { cat "$work/syntax.txt"; fail "rollout.yml"; }
echo "PASS"
