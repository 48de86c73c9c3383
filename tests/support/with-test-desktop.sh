#!/usr/bin/env bash
# Runs a command inside a throwaway desktop:
#     with-test-desktop.sh [--wm] [--no-a11y] [--no-xtest] [--screen WxH] [--monitors LIST]
#                          [--keyring missing|locked|unlocked] command...
# - a new temporary HOME and XDG folders and a private session bus (dbus-run-session);
# - Xvfb on a display number of its own choosing (-displayfd), without TCP, so that several
#   desktops run side by side; --no-xtest leaves out the XTEST extension;
# - --monitors WxH+X+Y[,WxH+X+Y...]: RandR monitors in X pixels, the first one primary; the
#   screen is their bounding box unless --screen gives its size (default 1280x1024);
# - unless --no-a11y: the accessibility bus with its registry, accessibility switched on;
# - --wm: openbox with its default configuration;
# - --keyring STATE: gnome-keyring's Secret Service with no default keyring (missing), or with a
#   login keyring that is locked or unlocked (password "test"); its prompts (the system
#   prompter, started on demand) show on this display, where a test can see them.
# Each part is waited for until it answers, never for a fixed time. The command sees
# QUILLORA_TEST_DESKTOP=1 and the X server's process id in QUILLORA_TEST_DESKTOP_XVFB_PID; the user's display and session bus are never reached. Everything
# started here ends before this script exits with the command's status.
#
# A missing program exits with 77 (the tests skip, naming it), except under CI=true or
# QUILLORA_REQUIRE_FULL_TESTS=1, where a missing install step must fail the run. The desktop's helper program (monitors, waiting for
# the window manager) is QUILLORA_TEST_DESKTOP_TOOL, else quillora-test-desktop-tool on PATH.
set -euo pipefail

launcher=/usr/libexec/at-spi-bus-launcher
registry=/usr/libexec/at-spi2-registryd
deadline=10 # seconds a part may take to answer before the run fails

# --- Inside the private session bus: start the desktop, run the command, end the desktop.
if [ "${1:-}" = --inside-session-bus ]; then
    shift
    started=()
    stop_started() {
        local index
        for ((index = ${#started[@]} - 1; index >= 0; index--)); do
            kill "${started[index]}" 2>/dev/null || true
            wait "${started[index]}" 2>/dev/null || true
        done
    }
    trap stop_started EXIT
    scratch="$QUILLORA_TEST_DESKTOP_RUN"

    mkfifo "$scratch/display-number"
    extensions=()
    [ "$desktop_xtest" = 1 ] || extensions=(-extension XTEST)
    # -noreset: the server keeps its state (monitors) when its last client goes.
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${desktop_screen}x24" "${extensions[@]}" \
        3>"$scratch/display-number" >"$scratch/xvfb.log" 2>&1 &
    started+=($!)
    if ! read -r number <"$scratch/display-number"; then
        echo "with-test-desktop: Xvfb did not start:" >&2
        cat "$scratch/xvfb.log" >&2
        exit 1
    fi
    export DISPLAY=":$number"

    if [ -n "$desktop_monitors" ]; then
        "$desktop_tool" set-monitors "$desktop_monitors"
    fi

    if [ "$desktop_a11y" = 1 ]; then
        "$launcher" --launch-immediately >"$scratch/a11y.log" 2>&1 &
        started+=($!)
        gdbus wait --session --timeout "$deadline" org.a11y.Bus
        gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
            --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' >/dev/null
        reply="$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress)"
        address="${reply#(\'}"
        address="${address%\',)}"
        # The call starts the registry by activation and returns once it answers.
        gdbus call --address "$address" --timeout "$deadline" --dest org.a11y.atspi.Registry \
            --object-path /org/a11y/atspi/registry --method org.freedesktop.DBus.Peer.Ping >/dev/null
    fi

    if [ "$desktop_wm" = 1 ]; then
        # The first XTEST key makes openbox release and grab its key chords again; done now,
        # before it starts, a test never sees its chords free for that moment.
        "$desktop_tool" prime-keyboard -
        openbox >"$scratch/openbox.log" 2>&1 &
        started+=($!)
        "$desktop_tool" wait-window-manager "$deadline"
    fi

    if [ -n "$desktop_keyring" ]; then
        dbus-update-activation-environment DISPLAY
        mkdir -p "$XDG_DATA_HOME/keyrings"
        if [ "$desktop_keyring" = missing ]; then
            gnome-keyring-daemon --foreground --components=secrets >"$scratch/keyring.log" 2>&1 &
        else
            printf test | gnome-keyring-daemon --foreground --unlock --components=secrets >"$scratch/keyring.log" 2>&1 &
        fi
        started+=($!)
        gdbus wait --session --timeout "$deadline" org.freedesktop.secrets
        secrets() {
            gdbus call --session --dest org.freedesktop.secrets --object-path "$1" --method "$2" "${@:3}"
        }
        if [ "$desktop_keyring" != missing ]; then
            # The login keyring is made from the password at start; it is the default once made.
            tries=0
            until secrets /org/freedesktop/secrets org.freedesktop.Secret.Service.ReadAlias default |
                grep -q /collection/login; do
                tries=$((tries + 1))
                [ "$tries" -lt $((deadline * 20)) ] || { echo "with-test-desktop: no login keyring" >&2; exit 1; }
                sleep 0.05 # polls for the keyring; it is normally there at the first look
            done
        fi
        if [ "$desktop_keyring" = locked ]; then
            secrets /org/freedesktop/secrets org.freedesktop.Secret.Service.Lock \
                "[objectpath '/org/freedesktop/secrets/collection/login']" >/dev/null
        fi
    fi

    status=0
    QUILLORA_TEST_DESKTOP=1 QUILLORA_TEST_DESKTOP_XVFB_PID="${started[0]}" "$@" || status=$?
    exit "$status"
fi

# --- Outside: options, programs, the temporary home, the session bus and the final sweep.
usage() {
    echo "usage: with-test-desktop.sh [--wm] [--no-a11y] [--no-xtest] [--screen WxH] [--monitors LIST]" \
        "[--keyring missing|locked|unlocked] command..." >&2
    exit 2
}
desktop_wm=0 desktop_a11y=1 desktop_xtest=1 desktop_screen="" desktop_monitors="" desktop_keyring=""
while [ $# -gt 0 ]; do
    case "$1" in
    --wm) desktop_wm=1 ;;
    --no-a11y) desktop_a11y=0 ;;
    --no-xtest) desktop_xtest=0 ;;
    --screen) [ $# -ge 2 ] || usage; desktop_screen="$2"; shift ;;
    --monitors) [ $# -ge 2 ] || usage; desktop_monitors="$2"; shift ;;
    --keyring)
        [ $# -ge 2 ] || usage
        case "$2" in missing | locked | unlocked) desktop_keyring="$2" ;; *) usage ;; esac
        shift
        ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
    esac
    shift
done
[ $# -gt 0 ] || usage

monitor_pattern='^[0-9]+x[0-9]+\+[0-9]+\+[0-9]+$'
if [ -z "$desktop_screen" ]; then
    desktop_screen=1280x1024
    if [ -n "$desktop_monitors" ]; then
        right=0 bottom=0
        IFS=, read -ra monitors <<<"$desktop_monitors"
        for monitor in "${monitors[@]}"; do
            [[ "$monitor" =~ $monitor_pattern ]] || { echo "with-test-desktop: bad monitor $monitor (WxH+X+Y)" >&2; exit 2; }
            IFS='x+' read -r w h x y <<<"$monitor"
            ((x + w > right)) && right=$((x + w))
            ((y + h > bottom)) && bottom=$((y + h))
        done
        desktop_screen="${right}x${bottom}"
    fi
fi
[[ "$desktop_screen" =~ ^[0-9]+x[0-9]+$ ]] || { echo "with-test-desktop: bad screen size $desktop_screen (WxH)" >&2; exit 2; }

desktop_tool="${QUILLORA_TEST_DESKTOP_TOOL:-$(command -v quillora-test-desktop-tool || true)}"
missing=()
for program in Xvfb dbus-run-session gdbus mkfifo; do
    command -v "$program" >/dev/null 2>&1 || missing+=("$program")
done
if [ "$desktop_a11y" = 1 ]; then
    [ -x "$launcher" ] || missing+=(at-spi-bus-launcher)
    [ -x "$registry" ] || missing+=(at-spi2-registryd)
fi
[ "$desktop_wm" = 0 ] || command -v openbox >/dev/null 2>&1 || missing+=(openbox)
if [ -n "$desktop_keyring" ]; then
    for program in gnome-keyring-daemon dbus-update-activation-environment; do
        command -v "$program" >/dev/null 2>&1 || missing+=("$program")
    done
    [ -x /usr/libexec/gcr-prompter ] || missing+=(gcr-prompter)
fi
if [ -n "$desktop_monitors" ] || [ "$desktop_wm" = 1 ]; then
    [ -n "$desktop_tool" ] && [ -x "$desktop_tool" ] || missing+=(quillora-test-desktop-tool)
fi
if [ ${#missing[@]} -gt 0 ]; then
    if [ "${CI:-}" = true ] || [ "${QUILLORA_REQUIRE_FULL_TESTS:-}" = 1 ]; then
        echo "with-test-desktop: missing ${missing[*]}; scripts/setup --tests installs them" >&2
        exit 1
    fi
    echo "with-test-desktop: SKIPPED: missing ${missing[*]}" >&2
    exit 77
fi

scratch="$(mktemp -d)"
# Every process of the desktop carries the run's marker in its environment, also those that
# D-Bus activation starts (the registry) and that are no children of ours: the sweep ends
# whatever is left of them by that marker.
sweep() {
    local pids tries=0
    # grep itself runs without the marker, so that it never lists itself.
    mapfile -t pids < <(env -u QUILLORA_TEST_DESKTOP_RUN grep -lzxF "QUILLORA_TEST_DESKTOP_RUN=$scratch" \
        /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3)
    if [ ${#pids[@]} -gt 0 ]; then
        kill "${pids[@]}" 2>/dev/null || true
        while kill -0 "${pids[@]}" 2>/dev/null && [ "$tries" -lt 100 ]; do
            tries=$((tries + 1))
            sleep 0.05 # polls for their exit; they normally go at the first look
        done
        kill -KILL "${pids[@]}" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap sweep EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkdir -m 700 "$scratch/runtime"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
    XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state" XDG_RUNTIME_DIR="$scratch/runtime"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS XAUTHORITY SESSION_MANAGER \
    GNOME_KEYRING_CONTROL XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
export desktop_wm desktop_a11y desktop_xtest desktop_screen desktop_monitors desktop_keyring desktop_tool

status=0
QUILLORA_TEST_DESKTOP_RUN="$scratch" dbus-run-session -- bash "${BASH_SOURCE[0]}" --inside-session-bus "$@" || status=$?
exit "$status"
