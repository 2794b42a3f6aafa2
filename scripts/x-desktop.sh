# shellcheck shell=bash
# Sourced by the scripts that show the Windows programs' windows under wine: a virtual
# X server on a free display (Xvfb picks it and writes it to -displayfd) with openbox
# as its window manager, as a desktop has one. start_x_desktop sets x_display;
# stop_x_desktop ends both.
x_desktop_dir=""
x_display=""
xvfb_pid=""
openbox_pid=""

start_x_desktop() {
  x_desktop_dir=$(mktemp -d "${TMPDIR:-/tmp}/zentrel-x.XXXXXX")
  # -noreset: otherwise the server resets as its last client leaves, and openbox,
  # connecting while a probe below ends, is turned away.
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$x_desktop_dir/display" \
    >"$x_desktop_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [ -s "$x_desktop_dir/display" ] && break
    sleep 0.05
  done
  if [ ! -s "$x_desktop_dir/display" ]; then
    echo "the virtual X server did not start:" >&2
    cat "$x_desktop_dir/xvfb.log" >&2
    return 1
  fi
  x_display=":$(head -n 1 "$x_desktop_dir/display")"
  DISPLAY="$x_display" openbox --sm-disable >"$x_desktop_dir/openbox.log" 2>&1 &
  openbox_pid=$!
  # The window manager is there once it names itself on the root window.
  for _ in $(seq 200); do
    DISPLAY="$x_display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.05
  done
  echo "openbox did not start on $x_display" >&2
  return 1
}

stop_x_desktop() {
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null && wait "$openbox_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [ -n "$x_desktop_dir" ] && rm -rf "$x_desktop_dir"
  openbox_pid=""
  xvfb_pid=""
  x_desktop_dir=""
  return 0
}
