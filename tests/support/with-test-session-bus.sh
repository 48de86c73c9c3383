#!/bin/sh
# Runs a command on a private session bus, in a new temporary home folder, so that what the
# command registers or calls on the bus never reaches the user's own session. The bus starts
# no service on demand: only what the command itself serves answers. Without
# dbus-run-session the command runs as it is, and the tests that need the bus skip themselves;
# when QUILLORA_REQUIRE_FULL_TESTS=1 that is a failure.
set -eu

if ! command -v dbus-run-session >/dev/null 2>&1; then
    echo "with-test-session-bus: dbus-run-session is missing" >&2
    if [ "${QUILLORA_REQUIRE_FULL_TESTS:-}" = 1 ]; then
        echo "with-test-session-bus: QUILLORA_REQUIRE_FULL_TESTS=1 does not allow skipping the session bus tests" >&2
        exit 1
    fi
    exec "$@"
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM
mkdir -m 700 "$scratch/runtime"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
    XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY

cat >"$scratch/session.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

status=0
QUILLORA_TEST_SESSION_BUS=1 dbus-run-session --config-file="$scratch/session.conf" -- "$@" || status=$?
exit "$status"
