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
# The window module and the launcher are a package of their own wherever the build made
# the module, so that a server without a display needs no Qt.
qt_deb=
if [ -e "$build_dir/bin/zentrel-qt.so" ]; then
  qt_deb=$(ls "$work"/out/zentrel-qt_"$version"_*.deb) || fail "no zentrel-qt package"
  echo "built $(basename "$qt_deb")"
fi

echo "== lintian shows no error; the programs are hardened"
for package in "$deb" $qt_deb; do
  lintian --fail-on error --tag-display-limit 0 -I "$package" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian reports errors in $(basename "$package")"; }
  grep -q '^E:' "$work/lintian.log" && { cat "$work/lintian.log"; fail "lintian reports errors"; }
  # (Lintian's no-fortify-functions is its own guess for a program whose calls all have
  # sizes the compiler cannot check; the checked calls are looked for below.)
  grep 'hardening-no-' "$work/lintian.log" | grep -v 'hardening-no-fortify-functions' && fail "a program lacks hardening"
done

echo "== the control files name their dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* && $depends == *libssl* || $depends == *libc6* && $depends == *libcrypto* ]] ||
  fail "Depends lacks the C and crypto libraries: $depends"
[[ $depends != *libqt6* ]] || fail "the updater's package depends on Qt: $depends"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"
if [ -n "$qt_deb" ]; then
  [ "$(dpkg-deb -f "$deb" Recommends)" = zentrel-qt ] || fail "zentrel does not recommend zentrel-qt"
  qt_depends=$(dpkg-deb -f "$qt_deb" Depends)
  [[ $qt_depends == *"zentrel (= $version)"* && $qt_depends == *libqt6widgets6* ]] ||
    fail "zentrel-qt's Depends lack the updater or Qt: $qt_depends"
  [[ $(dpkg-deb -f "$qt_deb" Recommends) == *qt6-wayland* ]] || fail "zentrel-qt does not recommend qt6-wayland"
  dpkg-deb -c "$deb" | grep -q 'zentrel-qt.so' && fail "the window module is in the zentrel package"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
[ -z "$qt_deb" ] || dpkg-deb -x "$qt_deb" "$root"
usr=$root/usr
for f in bin/zentrel-combine bin/zentrel-mkrom bin/zentrel-inspect lib/zentrel/zentrel lib/zentrel/flash.sys \
         share/doc/zentrel/copyright share/doc/zentrel/changelog.gz share/doc/zentrel/README.md \
         share/doc/zentrel/usage.md share/doc/zentrel/tools.md share/doc/zentrel/real-chips.md \
         share/doc/zentrel/recovery.md share/doc/zentrel/windows.md share/doc/zentrel/architecture.md; do
  [ -e "$usr/$f" ] || fail "the package lacks $f"
done

echo "== the updater and the flash service are built with checked libc calls and a stack protector"
for program in lib/zentrel/zentrel lib/zentrel/zentrel-flashd lib/zentrel/flash.sys; do
  symbols=$(nm -D "$usr/$program")
  grep -q '__[a-z_]*_chk@' <<< "$symbols" || fail "$program calls no fortified function"
  grep -q '__stack_chk_fail@' <<< "$symbols" || fail "$program has no stack protector"
done

echo "== the flash service, its units and its polkit actions"
for f in lib/zentrel/zentrel-flashd lib/systemd/system/zentrel-flashd.socket lib/systemd/system/zentrel-flashd.service \
         share/polkit-1/actions/org.zentrel.flash.policy; do
  [ -e "$usr/$f" ] || fail "the package lacks $f"
done
grep -qx 'ExecStart=/usr/lib/zentrel/zentrel-flashd' "$usr/lib/systemd/system/zentrel-flashd.service" ||
  fail "the service unit does not start the installed service"
grep -qx 'ListenStream=/run/zentrel/flash.socket' "$usr/lib/systemd/system/zentrel-flashd.socket" ||
  fail "the socket unit does not listen where the updater looks"
for action in org.zentrel.flash.read org.zentrel.flash.program; do
  grep -q "<action id=\"$action\">" "$usr/share/polkit-1/actions/org.zentrel.flash.policy" || fail "no action $action"
done

if [ -n "$qt_deb" ]; then
  echo "== the launcher, its icons and metainfo validate"
  launcher=$usr/share/applications/org.zentrel.Zentrel.desktop
  desktop-file-validate "$launcher" || fail "desktop-file-validate refuses the launcher"
  grep -qx 'Exec=zentrel' "$launcher" || fail "the launcher does not start the updater"
  [ -x "$usr/bin/zentrel" ] || fail "the launcher's command is not on the installed PATH"
  appstreamcli validate --no-net "$usr/share/metainfo/org.zentrel.Zentrel.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "appstreamcli refuses the metainfo"; }
  [ -f "$usr/share/icons/hicolor/scalable/apps/org.zentrel.Zentrel.svg" ] || fail "no scalable icon"
  for size in 32 48 64 128 256; do
    icon=$usr/share/icons/hicolor/${size}x$size/apps/org.zentrel.Zentrel.png
    file "$icon" | grep -q "PNG image data, $size x $size" || fail "the ${size}x$size icon is not a PNG of that size"
  done
fi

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
# ...and needs no binutils: the installed updater is stripped already.
env PATH=/nonexistent "$usr/bin/zentrel-combine" --image "$machine/new.bin" --out "$usr/lib/zentrel/zentrel-update" \
  >"$work/combine.log" 2>&1 || { cat "$work/combine.log"; fail "zentrel-combine without --updater or binutils failed"; }
grep -q 'needs flash.sys beside it' "$work/combine.log" || fail "the combine summary does not say the program needs flash.sys"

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
