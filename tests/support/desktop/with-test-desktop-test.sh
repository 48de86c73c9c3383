#!/usr/bin/env bash
# Checks with-test-desktop.sh (given as the first argument) from the outside:
# - two desktops at once get two displays and two session buses, and none of the processes
#   either started runs once it has exited;
# - the accessibility bus answers with IsEnabled true; with --no-a11y there is none; with --wm
#   _NET_SUPPORTING_WM_CHECK is set; with --no-xtest there is no XTEST; with --keyring locked the
#   default keyring is locked, with --keyring missing there is none;
# - the command's exit status comes back unchanged;
# - a missing program skips (77) naming it, and fails under CI=true or
#   QUILLORA_REQUIRE_FULL_TESTS=1.
set -euo pipefail
wrapper="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

probe() {
    # What one desktop looks like from inside, one fact a line.
    cat <<'PROBE'
echo "display $DISPLAY"
echo "bus $DBUS_SESSION_BUS_ADDRESS"
echo "run $QUILLORA_TEST_DESKTOP_RUN"
if gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Get org.a11y.Status IsEnabled 2>/dev/null | grep -q true; then
    echo "a11y enabled"
fi
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && echo "wm running"
xdpyinfo 2>/dev/null | grep -q XTEST && echo "xtest present"
default="$(gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.Secret.Service.ReadAlias default 2>/dev/null | sed -n "s/^(objectpath '\(.*\)',)$/\1/p")"
if [ "$default" = / ]; then
    echo "keyring none"
elif [ -n "$default" ] && gdbus call --session --dest org.freedesktop.secrets --object-path "$default" \
    --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked | grep -q true; then
    echo "keyring locked"
fi
# Both desktops are up before either ends.
touch "$1"
while [ ! -e "$2" ]; do sleep 0.05; done
exit "$3"
PROBE
}
probe >"$scratch/probe.sh"

if ! command -v xprop >/dev/null || ! command -v xdpyinfo >/dev/null; then
    echo "with-test-desktop-test: SKIPPED: xprop or xdpyinfo (x11-utils) is missing" >&2
    [ "${QUILLORA_REQUIRE_FULL_TESTS:-}" = 1 ] && exit 1
    exit 77
fi

status=0
"$wrapper" --keyring locked bash "$scratch/probe.sh" "$scratch/first-up" "$scratch/second-up" 3 >"$scratch/first" \
    2>"$scratch/first.err" &
first=$!
"$wrapper" --no-a11y --wm --no-xtest --keyring missing bash "$scratch/probe.sh" "$scratch/second-up" "$scratch/first-up" 0 \
    >"$scratch/second" 2>"$scratch/second.err" || status=$?
first_status=0
wait "$first" || first_status=$?
if [ "$status" = 77 ] || [ "$first_status" = 77 ]; then
    cat "$scratch/first.err" "$scratch/second.err" >&2
    exit 77
fi

[ "$first_status" = 3 ] || fail "the command's status 3 came back as $first_status"
[ "$status" = 0 ] || { fail "the second desktop exited with $status"; cat "$scratch/second.err" >&2; }
value() { sed -n "s/^$1 //p" "$2"; }
[ -n "$(value display "$scratch/first")" ] || fail "no display in the first desktop"
[ "$(value display "$scratch/first")" != "$(value display "$scratch/second")" ] || fail "both desktops got the same display"
[ "$(value bus "$scratch/first")" != "$(value bus "$scratch/second")" ] || fail "both desktops got the same bus"
grep -qx "a11y enabled" "$scratch/first" || fail "the accessibility bus did not answer IsEnabled true"
grep -qx "a11y enabled" "$scratch/second" && fail "--no-a11y still has an accessibility bus"
grep -qx "wm running" "$scratch/first" && fail "a window manager runs without --wm"
grep -qx "wm running" "$scratch/second" || fail "--wm did not set _NET_SUPPORTING_WM_CHECK"
grep -qx "xtest present" "$scratch/first" || fail "XTEST is missing by default"
grep -qx "xtest present" "$scratch/second" && fail "--no-xtest still has XTEST"
grep -qx "keyring locked" "$scratch/first" || fail "--keyring locked did not leave a locked default keyring"
grep -qx "keyring none" "$scratch/second" || fail "--keyring missing still has a default keyring"

for file in first second; do
    run="$(value run "$scratch/$file")"
    left="$(grep -lzxF "QUILLORA_TEST_DESKTOP_RUN=$run" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | tr '\n' ' ')" || true
    [ -z "$left" ] || fail "processes of the $file desktop still run: $left"
done

# A missing program: nothing on PATH.
missing_status=0
env PATH=/nonexistent CI= QUILLORA_REQUIRE_FULL_TESTS= /bin/bash "$wrapper" true 2>"$scratch/missing.err" || missing_status=$?
[ "$missing_status" = 77 ] || fail "a missing program exited with $missing_status instead of 77"
grep -q Xvfb "$scratch/missing.err" || fail "the skip did not name Xvfb"
for strict in "CI=true QUILLORA_REQUIRE_FULL_TESTS=" "CI= QUILLORA_REQUIRE_FULL_TESTS=1"; do
    missing_status=0
    # shellcheck disable=SC2086 # the two assignments are meant to split
    env PATH=/nonexistent $strict /bin/bash "$wrapper" true 2>/dev/null || missing_status=$?
    [ "$missing_status" != 0 ] && [ "$missing_status" != 77 ] || fail "a missing program under $strict exited with $missing_status"
done

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "with-test-desktop-test: all checks passed"
