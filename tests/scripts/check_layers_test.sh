#!/usr/bin/env bash
# scripts/check-layers on the real tree passes; on a copy of it with one planted
# include each, it fails and names the planted file and line, or passes where the
# include is one the layers allow.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

if ! out=$("$source_dir/scripts/check-layers" "$source_dir/src" 2>&1); then
  echo "FAIL: the tree itself breaks the layers:"; echo "$out"; failures=$((failures + 1))
fi

# file that gets the include | the include | expected: pass, or the text the report must hold
cases=(
  "platform/text/ascii_case.h|records/run_state.h|platform/text/ascii_case.h:"
  "platform/files/atomic_file.cpp|platform/win32api/message_box.h|platform/files/ may not include platform/win32api/"
  "platform/host/user.cpp|platform/device/device_table.h|platform/host/ may not include platform/device/"
  "records/run_state.h|image/byte_reader.h|records/ may not include image/"
  "image/byte_reader.h|flash/rom_backup.h|image/ may not include flash/"
  "ui/pages/main_window.cpp|program/run_dispatch.h|ui/pages/ may not include program/"
  "ui/framework/host.h|ui/pages/main_window.h|ui/framework/ may not include ui/pages/"
  "ui/qt/bring_to_front.cpp|ui/pages/main_window.h|ui/qt/ may not include ui/pages/"
  "driver/machine.cpp|flash/rom_backup.h|driver/ may not include flash/"
  "platform/files/read_only_file.cpp|platform/windows/win32_file.h|only a Windows side"
  "newroom/thing.cpp|records/run_state.h|the room newroom/ is not in the layer table"
  "platform/win32api/message_box.cpp|platform/device/device_table.h|pass"
  "program/main.cpp|ui/pages/main_window.h|pass"
  "platform/files/windows/atomic_file.cpp|platform/windows/win32_file.h|pass"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file include expected <<<"$entry"
  rm -rf "$work/src"
  cp -r "$source_dir/src" "$work/src"
  mkdir -p "$(dirname "$work/src/$file")"
  printf '#include "%s"\n' "$include" >>"$work/src/$file"
  line=$(wc -l <"$work/src/$file")
  out=$("$source_dir/scripts/check-layers" "$work/src" 2>&1)
  status=$?
  if [ "$expected" = pass ]; then
    if [ $status -ne 0 ]; then
      echo "FAIL: $file including $include was refused:"; echo "$out"; failures=$((failures + 1))
    fi
  elif [ $status -ne 1 ] || ! grep -qF "src/$file:$line: includes $include" <<<"$out" ||
       ! grep -qF "$expected" <<<"$out"; then
    echo "FAIL: $file including $include: status $status, wanted 1 and \"$expected\":"; echo "$out"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] && echo "all ${#cases[@]} planted includes judged as expected"
exit $((failures > 0))
