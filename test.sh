#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build (and its serial,
# protocol, platform, application and export tests once more as an ordinary user), the installed
# program and its Debian package, the AddressSanitizer + UndefinedBehaviorSanitizer build, the
# ThreadSanitizer build of the Qt-free code and a bounded fuzz run of the response receiver.
# Every build treats warnings as errors. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc)

./tools/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

step() { printf '\n=== %s ===\n' "$*"; }

step "layering: every folder includes only what it may use"
tools/check-includes.sh

step "translations: every user-visible text goes through translation"
tools/check-translatable.sh

step "build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_WERROR=ON >/dev/null
cmake --build build -j "$jobs"

step "tests"
ctest --test-dir build --output-on-failure -j "$jobs"

step "tests as an ordinary user: serial, settings, protocol, screens, platform, application, export, report and quorix-cli"
# Operators are not root: root may open any device and ignores exclusive use, which would
# hide exactly what they meet. Run as root (CI), this stage makes its own user.
if [ "$(id -u)" -eq 0 ]; then
    tester=quorix-tester
    if ! id -u "$tester" >/dev/null 2>&1; then
        useradd --system --user-group --no-create-home --home-dir /nonexistent \
            --shell /usr/sbin/nologin "$tester"
    fi
    # The user reads the build tree and passes through every folder above it.
    chmod -R a+rX build
    dir=$root
    while [ "$dir" != / ]; do
        if ! runuser -u "$tester" -- test -x "$dir"; then
            chmod o+x "$dir"
            echo "made $dir searchable for $tester"
        fi
        dir=$(dirname "$dir")
    done
    # ctest keeps its log in the test folder: give the user a folder of its own that
    # leads into the build tree.
    unpriv=$(mktemp -d)
    trap 'rm -rf "$unpriv"' EXIT
    echo "subdirs(\"$root/build\")" >"$unpriv/CTestTestfile.cmake"
    chown -R "$tester" "$unpriv"
    runuser -u "$tester" -- env HOME="$unpriv" TMPDIR=/tmp \
        ctest --test-dir "$unpriv" --output-on-failure -j "$jobs" -L 'serial|settings|protocol|screens|platform|app|export|report|cli'
else
    echo "already running as $(id -un): the tests above ran unprivileged"
fi

step "install: staged program, desktop file, metadata, Debian package"
tools/check-install.sh build

step "archive tests on SQLite and on a throwaway PostgreSQL cluster"
"$root/tests/archive/with-postgres.sh" sh -c \
    "ctest --test-dir build --output-on-failure -j $jobs -L archive &&
     ctest --test-dir build --output-on-failure -j $jobs -R ArchiveServer"

step "AddressSanitizer + UndefinedBehaviorSanitizer: serial, settings, protocol, screens, simulator and quorix-cli tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORIX_SANITIZE=address,undefined \
    -DQUORIX_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L 'serial|settings|protocol|screens|sim|cli'

step "ThreadSanitizer: Qt-free tests"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORIX_SANITIZE=thread -DQUORIX_WITH_QT=OFF \
    -DQUORIX_WERROR=ON >/dev/null
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan --output-on-failure -j "$jobs"

step "fuzz: response receiver"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORIX_WERROR=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
"$root/tests/fuzz/run-fuzz.sh" "$root/build-fuzz/bin" "${QUORIX_FUZZ_SECONDS:-60}"

step "all test runs passed"
