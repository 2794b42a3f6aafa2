#!/usr/bin/env bash
# The Debian package as a user gets it: built with CPack, unpacked into a temporary root,
# and every program run from there. Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build_dir=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Nothing the programs do may reach the user's own state.
export ZENTREL_SYSTEM_ROOT=$work/state ZENTREL_MACHINE=$work/machine ZENTREL_UI=terminal
unset DISPLAY WAYLAND_DISPLAY

(cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack did not build the package"; }
deb=$(ls "$work"/out/zentrel_"$version"_*.deb)
echo "built $(basename "$deb")"

echo "== lintian shows no error"
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian reports errors"; }
grep -q '^E:' "$work/lintian.log" && { cat "$work/lintian.log"; fail "lintian reports errors"; }

echo "== the control file names its library dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* && $depends == *libssl* || $depends == *libc6* && $depends == *libcrypto* ]] ||
  fail "Depends lacks the C and crypto libraries: $depends"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"

root=$work/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr
for f in bin/zentrel-combine bin/zentrel-mkrom bin/zentrel-inspect lib/zentrel/zentrel lib/zentrel/flash.sys \
         share/doc/zentrel/copyright share/doc/zentrel/changelog.gz share/doc/zentrel/README.md \
         share/doc/zentrel/usage.md share/doc/zentrel/tools.md share/doc/zentrel/real-chips.md \
         share/doc/zentrel/recovery.md share/doc/zentrel/windows.md share/doc/zentrel/architecture.md; do
  [ -e "$usr/$f" ] || fail "the package lacks $f"
done

# The window module travels with the updater wherever the build made one.
if [ -e "$build_dir/bin/zentrel-qt.so" ]; then
  [ -e "$usr/lib/zentrel/zentrel-qt.so" ] || fail "the package lacks the window module lib/zentrel/zentrel-qt.so"
fi

echo "== --help and --version of every program"
programs=(zentrel)
for tool in "$usr"/bin/zentrel-*; do programs+=("$(basename "$tool")"); done
for program in "${programs[@]}"; do
  out=$("$usr/bin/$program" --version) || fail "$program --version failed"
  [ "$out" = "$program (Zentrel) $version" ] || fail "$program --version printed: $out"
  help=$("$usr/bin/$program" --help) || fail "$program --help failed"
  [[ ${help,,} == *"${program,,}"* ]] || fail "$program --help does not name the program"
done

echo "== every manual page renders without warnings"
for program in "${programs[@]}"; do
  page=$usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || fail "no manual page for $program"
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed"
  [ -z "$warnings" ] || fail "man -l $program: $warnings"
done

echo "== zentrel-combine finds its default updater in the program folder"
machine=$work/machine
"$usr/bin/zentrel-mkrom" machine --layout award --out "$machine" >/dev/null
rm "$usr/bin/zentrel"  # the link on the PATH must not be what it finds
"$usr/bin/zentrel-combine" --image "$machine/new.bin" --out "$usr/lib/zentrel/zentrel-update" >"$work/combine.log" 2>&1 ||
  { cat "$work/combine.log"; fail "zentrel-combine without --updater failed"; }

echo "== a whole silent update with the unpacked program folder"
before=$("$usr/bin/zentrel-inspect" --layout award "$machine/rom.bin" | grep -i '^ *version')
status=0
"$usr/lib/zentrel/zentrel-update" /SILENT || status=$?
[ "$status" -eq 0 ] || fail "the silent update ended with $status"
after=$("$usr/bin/zentrel-inspect" --layout award "$machine/rom.bin" | grep -i '^ *version')
new=$("$usr/bin/zentrel-inspect" --layout award "$machine/new.bin" | grep -i '^ *version')
[ "$after" != "$before" ] && [ "$after" = "$new" ] || fail "the ROM's version is '$after', not the new '$new' (was '$before')"
grep -q '^program ' "$machine/events.log" || fail "no programming request in the events log"
echo "PASS"
