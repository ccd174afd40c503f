#!/usr/bin/env bash
# Runs a program of the Windows build under Wine: CTest's emulator for the tests there.
#   wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# PREFIX is the folder of the cross-built libraries (deps.sh). WINEPREFIX defaults to the
# build's own (./run windows test makes it). The Linux programs a test starts (examd) write
# their pids into EXAM_WINE_PIDS; what is left of them when the test ends is ended here.
# The program's output goes through a file (EXAM_WINE_LIVE=1: straight, with stderr apart).
set -u
PREFIX=$1
shift
RUNTIME=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
# DLLs from where they were built, rather than copies beside each program.
export WINEPATH="$PREFIX/bin;$RUNTIME;/usr/x86_64-w64-mingw32/lib"
# Qt's own variables reach a Windows program only under a WINE prefix.
while IFS='=' read -r name _; do
    case "$name" in QT_*) export "WINE$name=${!name}" ;; esac
done < <(env)
export WINEQT_FORCE_STDERR_LOGGING=1
: "${WINEQT_QPA_FONTDIR:=/usr/share/fonts/opentype/noto}"
export WINEQT_QPA_FONTDIR
# A Chinese Windows, where a program's console output and a settings file from Notepad use the
# ANSI code page 936. Wine takes it from the locale, which must exist here to keep file names in
# UTF-8: ./run makes it in EXAM_WINE_LOCALES. The Linux programs a test starts get the caller's.
export EXAM_HOST_LC_ALL=${LC_ALL-}
if [ -d "${EXAM_WINE_LOCALES:-}/zh_CN.UTF-8" ]; then
    export LOCPATH=$EXAM_WINE_LOCALES LC_ALL=zh_CN.UTF-8
fi
# Folders the tests are given, on the drive that is the machine's root: an operation test makes its
# work folder current, and a path without a drive would then lead onto that folder's drive.
for name in EXAM_BIN_DIR EXAM_SOURCE_DIR; do
    case "${!name:-}" in /*) export "$name=Z:${!name}" ;; esac
done
# Those scripts are Linux ones: the tests that need them skip where they are not named.
unset EXAM_TEST_PG_CTL
EXAM_WINE_PIDS=$(mktemp -d /tmp/tandrel-wine.XXXXXX)
export EXAM_WINE_PIDS
if [ "${EXAM_WINE_LIVE:-}" = 1 ]; then
    wine "$@"
    rc=$?
else
    # Wine's services and desktop start with the first program that needs them and inherit its
    # output; they outlive it, and a caller reading to the end (CTest) would wait for them.
    out=$EXAM_WINE_PIDS/output
    wine "$@" >"$out" 2>&1 &
    pid=$!
    tail -s 0.1 -n +1 -f --pid=$pid "$out"
    wait $pid
    rc=$?
fi
for f in "$EXAM_WINE_PIDS"/*.pid; do
    [ -f "$f" ] && kill -KILL "$(cat "$f")" 2>/dev/null
done
rm -rf "$EXAM_WINE_PIDS"
exit $rc
