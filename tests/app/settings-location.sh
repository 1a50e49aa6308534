#!/usr/bin/env bash
# The program copied where an operator cannot write, run as an unprivileged user (nobody
# when this runs as root): its settings go to ~/.config/quorix/Config.ini, which is made on
# first start and read at the next; a writable folder with a Config.ini keeps them beside
# the program. The port each start opens shows in the quorix.serial log.
#
#   settings-location.sh PATH/TO/quorix
set -euo pipefail
program=$1

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/ro" "$work/rw" "$work/home" "$work/ports"
# Ports that cannot be opened, never the machine's own serial ports.
for n in 1 2 3 4 5 6 7 8 9; do ln -s "$work/no-such-tty" "$work/ports/com$n"; done
cp "$program" "$work/ro/quorix"
cp "$program" "$work/rw/quorix"
printf '3;9600' >"$work/ro/Config.ini"
printf '4;4800' >"$work/rw/Config.ini"
chmod 555 "$work/ro"
if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$work/rw" "$work/home" "$work/rw/Config.ini"
fi

fail() { echo "settings-location: $*" >&2; exit 1; }

# The program of FOLDER as the user, with a home of its own, in place of the calling (sub)shell:
# env and setpriv replace themselves with it, so that a background job is the program itself.
run() {  # run FOLDER ARGS...
    local folder=$1
    shift
    # The language of the texts below (Chinese) goes through with the test's LANGUAGE.
    exec env -i -C "$work" PATH=/usr/bin:/bin HOME="$work/home" QT_QPA_PLATFORM=offscreen \
        LANGUAGE="${LANGUAGE:-zh_CN}" QUORIX_PORTS_DIR="$work/ports" "${as_user[@]}" \
        "$work/$folder/quorix" "$@"
}

# One start with the debug log into $work/log, ended once it has tried its port (the program
# runs until its window is closed).
start() {  # start FOLDER ARGS...
    local folder=$1
    shift
    : >"$work/log"
    run "$folder" --log-level debug "$@" >"$work/log" 2>&1 &
    local pid=$!
    for _ in $(seq 300); do
        grep -q 'open COM' "$work/log" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

user_file="$work/home/.config/quorix/Config.ini"

answer=$(run ro --version 2>&1)
grep -qxF "设置文件：$user_file" <<<"$answer" || fail "read-only folder: $answer"
answer=$(run rw --version 2>&1)
grep -qxF "设置文件：$work/rw/Config.ini" <<<"$answer" || fail "writable folder: $answer"

# First start from the read-only folder: the user's folder is made, COM1 (no file there yet).
start ro
[ -d "$work/home/.config/quorix" ] || fail "the user's settings folder was not made"
grep -qF "cannot open COM1 (" "$work/log" || fail "first start did not try COM1: $(cat "$work/log")"
# What the settings dialog writes there is read at the next start; --port is for one run.
printf '5;19200' >"$user_file"
start ro
grep -qF "cannot open COM5 (" "$work/log" || fail "next start did not read COM5: $(cat "$work/log")"
start ro --port COM7
grep -qF "cannot open COM7 (" "$work/log" || fail "--port COM7 not used: $(cat "$work/log")"
[ "$(cat "$user_file")" = "5;19200" ] || fail "--port changed the settings file"
# Portable use beside the program.
start rw
grep -qF "cannot open COM4 (" "$work/log" || fail "portable start did not read COM4: $(cat "$work/log")"
# A default run logs nothing of its own (Qt's own notes about the bare environment aside).
run rw >"$work/log" 2>&1 &
pid=$!
sleep 3
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
if grep -q '^quorix' "$work/log"; then fail "a default run logged: $(cat "$work/log")"; fi
echo "settings-location: all cases passed"
