#!/usr/bin/env bash
# scripts/check-driver-imports on small native drivers built here with mingw-w64: one
# that imports only what the driver host exports passes; one that imports a function
# the host lacks, or a function of another module, fails and names it.
set -uo pipefail
source_dir=$1
host_dir=${ZENTREL_DRIVER_HOST_DIR:-/usr/lib/x86_64-linux-gnu/wine/x86_64-windows}
cc=x86_64-w64-mingw32-gcc
if ! command -v "$cc" >/dev/null || [ ! -f "$host_dir/ntoskrnl.exe" ] || [ ! -f "$host_dir/hal.dll" ]; then
  echo "mingw-w64 or the driver host's modules are missing"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# name | the call the driver makes | its libraries | expected: pass, or the text the report must hold
cases=(
  "present|DbgPrint(\"x\");|-lntoskrnl -lhal|pass"
  "missing|CcCoherencyFlushAndPurgeCache(0, 0, 0, 0, 0);|-lntoskrnl -lhal|imports CcCoherencyFlushAndPurgeCache from ntoskrnl.exe, which the host does not export"
  "other-module|Sleep(1);|-lntoskrnl -lkernel32|imports Sleep from kernel32.dll"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name call libraries expected <<<"$row"
  cat >"$work/$name.c" <<C
typedef long NTSTATUS;
typedef unsigned long ULONG;
NTSTATUS __stdcall DbgPrint(const char*, ...);
void __stdcall CcCoherencyFlushAndPurgeCache(void*, void*, ULONG, void*, ULONG);
void __stdcall Sleep(ULONG);
NTSTATUS DriverEntry(void* driver, void* path) { (void)driver; (void)path; $call return 0; }
C
  # shellcheck disable=SC2086
  if ! "$cc" -ffreestanding -nostdlib -shared -Wl,--subsystem,native -Wl,--entry,DriverEntry \
      -o "$work/$name.sys" "$work/$name.c" $libraries 2>"$work/$name.log"; then
    echo "FAIL: $name: the driver did not build:"; cat "$work/$name.log"; failures=$((failures + 1)); continue
  fi
  out=$("$source_dir/scripts/check-driver-imports" "$work/$name.sys" "$host_dir/ntoskrnl.exe" "$host_dir/hal.dll" 2>&1)
  status=$?
  if [ "$expected" = pass ]; then
    [ $status -eq 0 ] || { echo "FAIL: $name: refused: $out"; failures=$((failures + 1)); }
  elif [ $status -ne 1 ] || [[ "$out" != *"$expected"* ]]; then
    echo "FAIL: $name: status $status, expected 1 with \"$expected\": $out"; failures=$((failures + 1))
  fi
done
exit $((failures > 0))
