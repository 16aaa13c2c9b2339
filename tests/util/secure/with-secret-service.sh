#!/bin/sh
# Runs the given test program inside a private D-Bus session with an unlocked gnome-keyring as its
# Secret Service, in a temporary home, so the test never touches the user's own keyring.
set -eu
home=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- sh -c 'echo vantrel-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@"
