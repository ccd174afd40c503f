#!/usr/bin/env bash
# Prints the DLLs that the given Windows programs and plugins load, and the DLLs those load in
# turn, as found in the folders of DIRS (colon separated). Windows' own DLLs are in none of
# them and are left out.
# usage: dlls.sh DIRS FILE...
set -euo pipefail
IFS=: read -r -a dirs <<<"$1"
shift
declare -A seen=()
queue=("$@")
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    for dll in $(x86_64-w64-mingw32-objdump -p "$file" | awk '/DLL Name:/ {print $3}'); do
        key=${dll,,}
        [ -z "${seen[$key]:-}" ] || continue
        seen[$key]=1
        for d in "${dirs[@]}"; do
            found=$(find "$d" -maxdepth 1 -iname "$dll" -print -quit 2>/dev/null)
            if [ -n "$found" ]; then
                echo "$found"
                queue+=("$found")
                break
            fi
        done
    done
done
