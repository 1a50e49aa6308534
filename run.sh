#!/usr/bin/env bash
# Starts Quorix. Installs what is missing, builds, then runs the program against the
# instrument simulator on a pseudo-terminal (COM1 at 9600 bit/s), so that the whole program
# can be tried without an instrument.
#
#   ./run.sh            program + simulator, in build/run/ with a ports folder of its own
#   ./run.sh --no-sim   the program alone (build/bin/quorix), for a real instrument
#
# Without a display, run it under a virtual X server:
#   xvfb-run -a -s '-screen 0 1280x800x24' ./run.sh
set -euo pipefail
caller_dir=$(pwd)
cd "$(dirname "$0")"
root=$(pwd)

usage() { sed -n '2,10s/^# \{0,1\}//p' "$0"; }

use_sim=1
for arg in "$@"; do
    case "$arg" in
        --no-sim) use_sim=0 ;;
        -h | --help) usage; exit 0 ;;
        *) echo "run.sh: unknown option '$arg'" >&2; usage >&2; exit 2 ;;
    esac
done

./tools/install-deps.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display to show the window on. Run it under a virtual X server:" >&2
    echo "    xvfb-run -a -s '-screen 0 1280x800x24' ./run.sh $*" >&2
    echo "(xvfb-run comes with the package xvfb, installed above.)" >&2
    exit 1
fi

cmake -S . -B build -G Ninja >/dev/null
targets=(quorix)
# The simulator, the manual and the print helper are targets of their own; builds without
# them still start the program.
for target in quorix-sim quorix-manual quorix-print; do
    if grep -q "$target" build/build.ninja 2>/dev/null; then
        targets+=("$target")
    fi
done
cmake --build build -j "${QUORIX_JOBS:-$(nproc)}" --target "${targets[@]}"

if [ "$use_sim" -eq 0 ]; then
    # The operator's own settings: ~/.config/quorix/Config.ini, or build/bin/Config.ini
    # when there is one.
    cd "$caller_dir"
    exec "$root/build/bin/quorix"
fi

if [ ! -x build/bin/quorix-sim ]; then
    echo "run.sh: the simulator (build/bin/quorix-sim) is not built; starting the program alone." >&2
    cd "$caller_dir"
    exec "$root/build/bin/quorix"
fi

# A folder of its own: the program's copy with Config.ini for COM1 at 9600 beside it (portable
# use: the settings stay there), and a ports folder where the simulator links its
# pseudo-terminal as com1. The manual is found in build/share/quorix/, as once installed.
run_dir="$root/build/run"
ports_dir="$run_dir/ports"
mkdir -p "$ports_dir"
rm -f "$ports_dir/com1"
cp -f build/bin/quorix "$run_dir/quorix"
# The print command looks for quorix-print beside the program.
if [ -x build/bin/quorix-print ]; then
    cp -f build/bin/quorix-print "$run_dir/quorix-print"
fi
printf '1;9600' >"$run_dir/Config.ini"
export QUORIX_PORTS_DIR="$ports_dir"

# Thirty records of two sites wait in the simulator's memory: 档案 > 下载全部记录 brings them
# into the archive, 档案 > 测量档案 > 生成报告... makes a report of them.
build/bin/quorix-sim --com 1 --records 30 --site BEIJIAO --site XISHAN &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT

for _ in $(seq 100); do
    [ -e "$ports_dir/com1" ] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        echo "run.sh: the simulator ended before it served COM1" >&2
        exit 1
    fi
    sleep 0.1
done
if [ ! -e "$ports_dir/com1" ]; then
    echo "run.sh: the simulator did not serve COM1 within 10 s" >&2
    exit 1
fi

# help.doc is looked for in the caller's current directory.
cd "$caller_dir"
"$run_dir/quorix"
