#!/usr/bin/env bash
# Keeps the includes to the layering of docs/architecture.md: a folder includes only itself and
# the folders it may use. Prints every include that breaks the rule and exits non-zero then.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder: the folders it may include besides itself. app/dialogs and app/archive stand below
# the shell: they may not include the shell's own files (app/*.h) nor each other.
declare -A allowed=(
    [serial]=""
    [settings]=""
    [platform]=""
    [protocol]="serial"
    [screens]="protocol"
    [archive]="protocol settings"
    [report]="archive screens protocol settings"
    [console]="screens protocol platform"
    [export]="platform settings"
    [app/dialogs]="settings platform protocol serial"
    [app/archive]="archive report settings screens console protocol export platform serial"
    [app]="app/dialogs app/archive serial settings platform protocol screens archive report console export"
    [cli]="serial settings protocol screens archive report"
    [sim]="settings serial"
)

# The folder a source file belongs to: app/dialogs and app/archive are folders of their own.
folder_of() {
    case "$1" in
        app/dialogs/*) echo app/dialogs ;;
        app/archive/*) echo app/archive ;;
        *) echo "${1%%/*}" ;;
    esac
}

# The folder an include names, by the same rule: "app/MainFrame.h" is the shell's.
included_folder() {
    case "$1" in
        app/dialogs/*) echo app/dialogs ;;
        app/archive/*) echo app/archive ;;
        */*) echo "${1%%/*}" ;;
        *) echo "" ;;
    esac
}

status=0
for dir in "${!allowed[@]}"; do
    [ -d "$dir" ] || continue
    while IFS= read -r file; do
        [ "$(folder_of "$file")" = "$dir" ] || continue
        while IFS= read -r include; do
            target=$(included_folder "$include")
            [ -z "$target" ] && continue
            [ "$target" = "$dir" ] && continue
            ok=0
            for may in ${allowed[$dir]}; do
                [ "$target" = "$may" ] && ok=1
            done
            # Generated and third-party headers are not ours to check.
            [ -d "$target" ] || ok=1
            if [ $ok -eq 0 ]; then
                echo "$file includes $include: $dir may not use $target"
                status=1
            fi
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
    done < <(find "$dir" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
done
if [ $status -eq 0 ]; then
    echo "includes follow the layering"
fi
exit $status
