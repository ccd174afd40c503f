#!/usr/bin/env bash
# Builds the Debian packages from BUILD_DIR into a scratch folder, unpacks them and checks
# that the programs start from the unpacked tree, that every library they load comes from a
# package they declare (directly or through its dependencies), and that the settings file is
# a configuration file of tandrel-common.
# usage: checkpackages.sh CPACK BUILD_DIR SCRATCH_DIR
set -euo pipefail
CPACK=$1
BUILD=$2
WORK=$3
rm -rf "$WORK"
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for tool in "$CPACK" dpkg-deb dpkg-shlibdeps dpkg-query ldd file desktop-file-validate; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (./run test and ./run package install it)" >&2; exit 1; }
done

"$CPACK" --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1 \
    || { cat "$WORK/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }

declare -A deb
for p in tandrel-common tandrel-console tandrel-station tandrel-server; do
    f=$(ls "$WORK"/out/"$p"_*.deb 2>/dev/null | head -n 1)
    [ -n "$f" ] || { echo "FAIL: no package $p in $(ls "$WORK/out")" >&2; exit 1; }
    deb[$p]=$f
    mkdir -p "$WORK/root/$p" "$WORK/control/$p"
    dpkg-deb -x "$f" "$WORK/root/$p"
    dpkg-deb -e "$f" "$WORK/control/$p"
done

# --- Which programs each package holds.
declare -A programs=(
    [tandrel-common]="examdb"
    [tandrel-console]="invigilator"
    [tandrel-station]="student FileTask SheetTask"
    [tandrel-server]="examd")
for p in "${!programs[@]}"; do
    for prog in ${programs[$p]}; do
        [ -x "$WORK/root/$p/usr/bin/$prog" ] || fail "$p lacks /usr/bin/$prog"
    done
    extra=$(cd "$WORK/root/$p/usr/bin" && ls | grep -vxF -f <(tr ' ' '\n' <<<"${programs[$p]}") || true)
    [ -z "$extra" ] || fail "$p holds other programs: $extra"
done

# --- The programs start from the unpacked tree; the libraries they load are recorded.
version=$(dpkg-deb -f "${deb[tandrel-common]}" Version)
run_logged() { # PACKAGE EXPECTED-OUTPUT COMMAND...: runs it, keeps what the loader opened
    local p=$1 expected=$2
    shift 2
    local log=$WORK/ld.$p out
    if ! out=$(LD_DEBUG=libs LD_DEBUG_OUTPUT=$log QT_QPA_PLATFORM=offscreen "$@" 2>&1); then
        fail "$* ended with an error: $out"
    elif [ -n "$expected" ] && ! grep -qF -- "$expected" <<<"$out"; then
        fail "$*: printed '$out', not '$expected'"
    fi
    cat "$log".* 2>/dev/null | sed -n 's/.*calling init: \(\/.*\)$/\1/p' >>"$WORK/libs.$p" || true
    rm -f "$log".*
}
for p in "${!programs[@]}"; do
    for prog in ${programs[$p]}; do
        run_logged "$p" "$prog $version" "$WORK/root/$p/usr/bin/$prog" --version
    done
done
run_logged tandrel-common "examdb" "$WORK/root/tandrel-common/usr/bin/examdb" --help
# A database from the unpacked examdb: the SQLite driver plugin is loaded too.
cat >"$WORK/lab.ini" <<INI
[Server]
Driver=sqlite
Database=$WORK/lab.sqlite
classroom=lab1
INI
run_logged tandrel-common "" "$WORK/root/tandrel-common/usr/bin/examdb" --settings "$WORK/lab.ini" init
run_logged tandrel-common "" "$WORK/root/tandrel-common/usr/bin/examdb" --settings "$WORK/lab.ini" \
    classroom add lab1
run_logged tandrel-common "lab1" "$WORK/root/tandrel-common/usr/bin/examdb" --settings "$WORK/lab.ini" check
# The service checks the same database from its own settings file (its password is its alone).
install -m 600 "$WORK/lab.ini" "$WORK/examd.ini"
run_logged tandrel-server "已连接数据库" "$WORK/root/tandrel-server/usr/bin/examd" --check \
    --config "$WORK/examd.ini"

# What a lab machine loads that a test run here does not: the X11 platform plugin and the
# drivers of the database servers.
qtplugins=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/qt6/plugins
for p in tandrel-console tandrel-station; do
    printf '%s\n' "$qtplugins/platforms/libqxcb.so" "$qtplugins/sqldrivers/libqsqlpsql.so" \
        "$qtplugins/sqldrivers/libqsqlite.so" >>"$WORK/libs.$p"
done
echo "$qtplugins/sqldrivers/libqsqlpsql.so" >>"$WORK/libs.tandrel-common"
printf '%s\n' "$qtplugins/sqldrivers/libqsqlpsql.so" "$qtplugins/sqldrivers/libqsqlite.so" \
    >>"$WORK/libs.tandrel-server"

# --- Libraries to packages. ldd adds what the binaries link but a short run may not load.
for p in "${!programs[@]}"; do
    for prog in ${programs[$p]}; do
        ldd "$WORK/root/$p/usr/bin/$prog" \
            | sed -n 's/.*=> \(\/[^ ]*\).*/\1/p; s/^[[:space:]]*\(\/[^ ]*\) (.*/\1/p' >>"$WORK/libs.$p"
    done
done

# Every candidate spelling of every library (merged /usr, links resolved), asked of dpkg at once.
candidates() { # PATH -> its spellings, one a line
    local real
    real=$(readlink -f "$1")
    printf '%s\n' "$1" "$real" "${1#/usr}" "/usr$1" "${real#/usr}" "/usr$real"
}
declare -A OWNED=()
while IFS= read -r line; do
    case "$line" in diversion*) continue ;; esac
    OWNED[${line#*: }]=$(cut -d: -f1 <<<"${line%%: *}" | cut -d, -f1)
done < <(sort -u "$WORK"/libs.* | grep -v "^$WORK/" | while read -r lib; do candidates "$lib"; done \
             | sort -u | xargs -r dpkg -S 2>/dev/null || true)
owner() { # PATH -> OWNER: the package that installed it, or empty
    OWNER=""
    local c
    while read -r c; do
        OWNER=${OWNED[$c]:-}
        [ -z "$OWNER" ] || return 0
    done < <(candidates "$1")
}

# The names in the Depends and Pre-Depends of every installed package and of the packages
# built here, every alternative included.
declare -A FIELDS=()
while IFS=$'\t' read -r name names; do
    FIELDS[$name]=$names
done < <({
    dpkg-query -W -f='${Package}\t${Depends}, ${Pre-Depends}\n'
    for p in "${!deb[@]}"; do
        printf '%s\t%s, %s\n' "$p" "$(dpkg-deb -f "${deb[$p]}" Depends)" "$(dpkg-deb -f "${deb[$p]}" Pre-Depends)"
    done
} | awk -F'\t' '{
        n = split($2, rel, /[,|]/); out = ""
        for (i = 1; i <= n; i++) {
            r = rel[i]; gsub(/\([^)]*\)|\[[^]]*\]|:[a-z0-9]+|[[:space:]]/, "", r)
            if (r != "") out = out " " r
        }
        print $1 "\t" out
    }')

declare -A CLOSURE=()
closure() { # PACKAGE -> CLOSURE: it and every package it depends on, recursively
    CLOSURE=()
    local queue=("$1") p d
    while [ ${#queue[@]} -gt 0 ]; do
        p=${queue[0]}
        queue=("${queue[@]:1}")
        [ -z "${CLOSURE[$p]:-}" ] || continue
        CLOSURE[$p]=1
        for d in ${FIELDS[$p]:-}; do
            [ -n "${CLOSURE[$d]:-}" ] || queue+=("$d")
        done
    done
}

for p in "${!programs[@]}"; do
    closure "$p"
    while read -r lib; do
        case "$lib" in "$WORK"/*) continue ;; esac # the package's own files
        owner "$lib"
        if [ -z "$OWNER" ]; then
            fail "$p loads $lib, which no installed package provides"
        elif [ "$OWNER" != libc6 ] && [ -z "${CLOSURE[$OWNER]:-}" ]; then
            fail "$p loads $lib from $OWNER, which it does not depend on"
        fi
    done < <(sort -u "$WORK/libs.$p")
done

# --- The settings file: a configuration file, no password, given to group tandrel.
grep -qx /etc/tandrel.ini "$WORK/control/tandrel-common/conffiles" \
    || fail "/etc/tandrel.ini is not in the conffiles of tandrel-common"
ini=$WORK/root/tandrel-common/etc/tandrel.ini
[ -f "$ini" ] || fail "tandrel-common lacks /etc/tandrel.ini"
grep -Eiq '^[[:space:]]*Password[[:space:]]*=[[:space:]]*$' "$ini" || fail "the shipped settings file sets a password"
grep -q 'dpkg-statoverride --update --add root tandrel 0640 /etc/tandrel.ini' \
    "$WORK/control/tandrel-common/postinst" || fail "postinst does not give the settings file to group tandrel"
for p in tandrel-console tandrel-station; do
    [ ! -e "$WORK/root/$p/etc/tandrel.ini" ] || fail "$p ships the settings file too"
    dpkg-deb -f "${deb[$p]}" Depends | grep -q "tandrel-common (= $version)" \
        || fail "$p does not depend on tandrel-common (= $version)"
done

# --- The service: its settings file a configuration file without a password, given to the
# service's user alone; a unit that starts it as that user from the packaged path.
grep -qx /etc/tandrel/examd.ini "$WORK/control/tandrel-server/conffiles" \
    || fail "/etc/tandrel/examd.ini is not in the conffiles of tandrel-server"
examdini=$WORK/root/tandrel-server/etc/tandrel/examd.ini
[ -f "$examdini" ] || fail "tandrel-server lacks /etc/tandrel/examd.ini"
grep -Eiq '^[[:space:]]*Password[[:space:]]*=[[:space:]]*$' "$examdini" \
    || fail "the shipped examd.ini sets a password"
listing=$(dpkg-deb -c "${deb[tandrel-server]}")
grep -q '^-rw-r----- .*/etc/tandrel/examd.ini$' <<<"$listing" \
    || fail "examd.ini is not shipped with mode 0640"
grep -q 'dpkg-statoverride --update --add tandrel root 0640 /etc/tandrel/examd.ini' \
    "$WORK/control/tandrel-server/postinst" || fail "postinst does not give examd.ini to user tandrel"
unit=$WORK/root/tandrel-server/lib/systemd/system/examd.service
if [ -f "$unit" ]; then
    grep -qx 'ExecStart=/usr/bin/examd --config /etc/tandrel/examd.ini' "$unit" \
        || fail "examd.service does not start /usr/bin/examd with its settings file"
    grep -qx 'User=tandrel' "$unit" || fail "examd.service does not run as user tandrel"
else
    fail "tandrel-server lacks /lib/systemd/system/examd.service"
fi
dpkg-deb -f "${deb[tandrel-server]}" Depends | grep -q "tandrel-common (= $version)" \
    || fail "tandrel-server does not depend on tandrel-common (= $version)"

# --- Menu entries name programs and icons of their own package; the autostart entry is off.
for entry in tandrel-console:tandrel-invigilator tandrel-station:tandrel-student; do
    p=${entry%%:*} name=${entry#*:}
    desktop=$WORK/root/$p/usr/share/applications/$name.desktop
    [ -f "$desktop" ] || { fail "$p lacks $name.desktop"; continue; }
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$WORK/root/$p/usr/bin/$exec_name" ] || fail "$name.desktop starts $exec_name, not in $p"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "$WORK/root/$p/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$p lacks icon $icon"
    desktop-file-validate "$desktop" || fail "$name.desktop does not validate"
done
[ -f "$WORK/root/tandrel-station/usr/share/tandrel/autostart/tandrel-student.desktop" ] \
    || fail "tandrel-station lacks the autostart entry"
[ ! -d "$WORK/root/tandrel-station/etc/xdg/autostart" ] || fail "the autostart entry is switched on"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "packages checked: ${deb[*]##*/}"
