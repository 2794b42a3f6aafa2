#!/bin/bash
# The commands of docs/recovery.md, taken from the page itself, run against flashrom's
# dummy programmer: the region recipe puts a region backup back into a larger chip and
# leaves the rest of the chip as it was; the whole-chip recipe puts a chip back whole.
set -euo pipefail
doc=$(dirname "$0")/../../docs/recovery.md
fail() { echo "FAIL: $*"; exit 1; }
command -v flashrom >/dev/null || { echo "SKIP: flashrom is not installed"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sh blocks of the page, in order, one file each.
python3 - "$doc" "$work" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
blocks = re.findall(r"^```sh\n(.*?)^```", text, re.S | re.M)
if len(blocks) != 2:
    sys.exit("docs/recovery.md should hold 2 sh blocks, not %d" % len(blocks))
for number, block in enumerate(blocks):
    open("%s/block%d.sh" % (sys.argv[2], number), "w").write("set -euo pipefail\n" + block)
PY

cd "$work"
# A 4 MiB SPI chip with a 1 MiB BIOS region at 0x300000 that an update left damaged.
head -c $((4 << 20)) /dev/urandom > chip.bin
head -c $((1 << 20)) /dev/urandom > region-backup.bin
cp chip.bin before.bin
export PROGRAMMER="dummy:emulate=SST25VF032B,image=$work/chip.bin"

echo "== a region backup into a larger chip"
REGION_OFFSET=$((0x300000)) BACKUP=region-backup.bin bash block0.sh >region.log 2>&1 ||
  { cat region.log; fail "the region recipe failed"; }
cmp -s <(tail -c $((1 << 20)) chip.bin) region-backup.bin || fail "the region does not hold the backup"
cmp -s <(head -c $((0x300000)) chip.bin) <(head -c $((0x300000)) before.bin) || fail "the recipe changed bytes outside the region"

echo "== a whole-chip backup"
cp before.bin chip-backup.bin
head -c $((4 << 20)) /dev/zero | tr '\0' '\377' > chip.bin  # erased, as a failed write may leave it
BACKUP=chip-backup.bin bash block1.sh >whole.log 2>&1 || { cat whole.log; fail "the whole-chip recipe failed"; }
cmp -s chip.bin chip-backup.bin || fail "the chip does not hold the backup"
echo "PASS"
