#!/bin/sh
# Runs a command against a throwaway Secret Service: a private session bus with
# gnome-keyring-daemon, whose login keyring lives in a new temporary home folder and is
# unlocked with a fixed password. The user's own bus and keyring are never reached. Without
# dbus-run-session or gnome-keyring-daemon the command runs as it is, and the tests that
# need the keyring skip themselves; when QUILLORA_REQUIRE_FULL_TESTS=1 that is a failure.
set -eu

if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    echo "with-test-keyring: dbus-run-session or gnome-keyring-daemon is missing" >&2
    if [ "${QUILLORA_REQUIRE_FULL_TESTS:-}" = 1 ]; then
        echo "with-test-keyring: QUILLORA_REQUIRE_FULL_TESTS=1 does not allow skipping the Secret Service tests" >&2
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
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL DISPLAY WAYLAND_DISPLAY

# The daemon runs until the command has finished; the command starts once the daemon owns
# the Secret Service name, so that no locked daemon is started on demand in its place.
status=0
dbus-run-session -- sh -c '
    printf test | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    daemon=$!
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || break
        sleep 0.1
    done
    status=0
    QUILLORA_TEST_KEYRING=1 "$@" || status=$?
    kill "$daemon" 2>/dev/null
    wait "$daemon" 2>/dev/null
    exit "$status"
' with-test-keyring "$@" || status=$?
exit "$status"
