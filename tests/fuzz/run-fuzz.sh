#!/usr/bin/env bash
# Usage: run-fuzz.sh <bin-dir> <seconds>
# Runs fuzz_receiver for the given time from the committed seed corpus; fails on any crash or
# violated invariant (the failing input is kept as <bin-dir>/fuzz-artifacts/crash-*).
set -euo pipefail
bin=${1:?usage: run-fuzz.sh <bin-dir> <seconds>}
seconds=${2:?usage: run-fuzz.sh <bin-dir> <seconds>}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$bin/fuzz-artifacts"

# New inputs go to the scratch corpus; the committed seeds are only read.
"$bin/fuzz_receiver" \
    -max_total_time="$seconds" -max_len=2048 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$bin/fuzz-artifacts/" \
    "$work/corpus" "$here/corpus"
