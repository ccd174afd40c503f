#!/usr/bin/env bash
# A whole lab on one machine: a database server with the exam service beside it, the teacher's
# console and student stations, each in a network namespace of its own joined by a switch, with
# a database restart, the service killed and started again, pulled cables and a crashed station
# on the way. The stations speak only to the service; the console has its own database
# connection. Prints the figures of lab_conductor and exits with its code (1 when anything was
# lost).
#
#   lab.sh [--short] [--failover] [--labs N] [--loopback] [--bin BUILD_BIN_DIR]
#
# --short is the form CTest runs: 10 stations, a database restart of a few seconds, the service
# killed for a few seconds, one cable.
# --failover: the server has a synchronous streaming standby on a machine of its own, and
# instead of the restart the server's machine dies (SIGKILL to its database and its service, its
# cable cut); 10 s later the standby is promoted with pg_ctl promote and a second service is
# started beside it, and the lab goes on there: the stations list both services.
# --labs N: N labs (classrooms) of a school on the one server, each with its stations and its
# console, the same exam and the same faults, from the same moment; the server's faults happen
# once for all. Figures per lab (labK/...) and for all together (the usual names).
# Without root (or where namespaces cannot be made) the lab runs on loopback with the server
# restart, the service's kill and the crash only, and says so. LAB_KEEP=1 keeps the run's folder
# for a look; a run in which a station program crashed keeps it anyway, with the core dumps in
# its folder cores/.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BIN=$ROOT/build/bin
NET=$HERE/net.sh
PG_BIN=/usr/lib/postgresql/15/bin
RUN=$$
SHORT=0
LOOPBACK=0
FAILOVER=0
LABS=1

while [ $# -gt 0 ]; do
    case "$1" in
        --short) SHORT=1 ;;
        --loopback) LOOPBACK=1 ;;
        --failover) FAILOVER=1 ;;
        --labs) LABS=$2; shift ;;
        --bin) BIN=$(cd "$2" && pwd); shift ;;
        *) echo "usage: lab.sh [--short] [--failover] [--labs N] [--loopback] [--bin DIR]" >&2
           exit 2 ;;
    esac
    shift
done
for program in lab_conductor lab_station examd; do
    [ -x "$BIN/$program" ] || { echo "lab: $BIN/$program is not built" >&2; exit 2; }
done

if [ "$SHORT" = 1 ]; then
    TIMELINE=(--stations 10 --paper-ms 45000 --outage-at-ms 8000 --outage-ms 8000
              --end-press-at-ms 15000 --kill 3 --kill-at-ms 9500 --restart-at-ms 20000
              --cables 1 --cable-at-ms 24000 --cable-ms 20000
              --service-kill-at-ms 30000 --service-down-ms 4000)
else
    TIMELINE=(--stations 60 --paper-ms 60000 --outage-at-ms 12000 --outage-ms 30000
              --end-press-at-ms 25000 --kill 3 --kill-at-ms 20000 --restart-at-ms 45000
              --cables 5 --cable-at-ms 48000 --cable-ms 20000
              --service-kill-at-ms 58000 --service-down-ms 5000)
fi
if [ "$FAILOVER" = 1 ]; then
    # The server's machine dies at the outage's start; the promotion comes 10 s later, and
    # "考毕收卷" is pressed in between. The second service is killed once the stations are on it.
    outage_at=$(printf '%s\n' "${TIMELINE[@]}" | sed -n '/^--outage-at-ms$/{n;p}')
    TIMELINE+=(--outage-ms 10000 --end-press-at-ms $((outage_at + 7000))
               --service-kill-at-ms $((outage_at + 28000)) --failover)
fi

# The CPUs in LIST ("0-3,8"), one a line.
cpus_of() { # LIST
    local part
    for part in ${1//,/ }; do
        case "$part" in
            *-*) seq "${part%-*}" "${part#*-}" ;;
            *) echo "$part" ;;
        esac
    done
}

# In a real lab the server is a machine of its own and each station another. Where this machine
# has the CPUs, the server's machine (its database and its service) gets LAB_SERVER_CPUS of them
# (2 unless set; 0 turns this off), the standby's machine as many others, and the teacher's
# machines and the stations share the rest, so that 300 stations' programs do not take the
# server's CPUs. With too few, everything shares them all, as before.
PIN_DB="" PIN_DB2="" PIN_REST="" SERVER_CPUS_FIGURE=shared
pin_cpus() {
    local per=${LAB_SERVER_CPUS:-2} all servers=1
    case "$per" in ''|*[!0-9]*) echo "lab: LAB_SERVER_CPUS takes a number" >&2; exit 2 ;; esac
    [ "$FAILOVER" = 1 ] && servers=2
    mapfile -t all < <(cpus_of "$(taskset -pc $$ | sed 's/.*: //')")
    # The stations keep at least two.
    [ "$per" -gt 0 ] && [ "${#all[@]}" -ge $((per * servers + 2)) ] || return 0
    local IFS=,
    PIN_DB="taskset -c ${all[*]:0:per}"
    PIN_DB2="taskset -c ${all[*]:per:per}"
    PIN_REST="taskset -c ${all[*]:per*servers}"
    SERVER_CPUS_FIGURE=$per
}
pin_cpus

is_root() { [ "$(id -u)" = 0 ]; }
as_postgres() {
    if is_root; then runuser -u postgres -- "$@"; else "$@"; fi
}

# The services of the run in folder $1 that still run (on loopback; in namespaces they end with
# the namespaces).
stop_services() {
    local f pid
    for f in "$1"/service/examd*.pid; do
        [ -f "$f" ] || continue
        pid=$(cat "$f")
        grep -qs "$1" "/proc/$pid/cmdline" && kill -KILL "$pid" 2>/dev/null || true
    done
}

# What a run that ended without cleaning up (killed, machine reset) left behind.
sweep() {
    if is_root; then bash "$NET" sweep || true; fi
    local d run
    for d in /dev/shm/tandrel-lab.*; do
        [ -d "$d" ] || continue
        run=${d#/dev/shm/tandrel-lab.}
        run=${run%%.*}
        grep -qs 'lab.sh' "/proc/$run/cmdline" || rm -rf "$d"
    done
    for d in /tmp/tandrel-lab.*; do
        [ -d "$d" ] || continue
        run=${d#/tmp/tandrel-lab.}
        run=${run%%.*}
        case "$run" in ''|*[!0-9]*) continue ;; esac
        grep -qs 'lab.sh' "/proc/$run/cmdline" && continue
        [ -f "$d/kept" ] && continue # kept for a look, or for its core dumps
        echo "lab: removing what the lab run $run left behind" >&2
        stop_services "$d"
        if [ -f "$d/pg/data/postmaster.pid" ]; then
            as_postgres "$PG_BIN/pg_ctl" -D "$d/pg/data" -m immediate stop >/dev/null 2>&1 || true
        fi
        rm -rf "$d"
    done
}

case "$LABS" in ''|*[!0-9]*|0) echo "lab: --labs takes a number from 1" >&2; exit 2 ;; esac

DIR=""
LOGS=""
CONDUCTORS=()
cleanup() {
    local rc=$?
    trap - EXIT INT TERM
    # The stations end with their conductor.
    local pid
    for pid in "${CONDUCTORS[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    [ -n "$DIR" ] && stop_services "$DIR"
    local data machine
    for data in pg pg2; do
        [ -n "$DIR" ] && [ -f "$DIR/$data/data/postmaster.pid" ] || continue
        machine=db
        [ "$data" = pg2 ] && machine=db2
        if [ "$MODE" = namespaces ]; then
            ip netns exec "$(bash "$NET" ns "$RUN" "$machine")" runuser -u postgres -- \
                "$PG_BIN/pg_ctl" -D "$DIR/$data/data" -m immediate stop >/dev/null 2>&1 || true
        else
            as_postgres "$PG_BIN/pg_ctl" -D "$DIR/$data/data" -m immediate stop >/dev/null 2>&1 || true
        fi
    done
    if [ "$MODE" = namespaces ]; then bash "$NET" down "$RUN" || true; fi
    if [ -n "$DIR" ]; then
        local core
        for core in "$DIR"/service/examd?.run/core; do
            [ -f "$core" ] && mv "$core" "$DIR/cores/$(basename "$(dirname "$core")" .run).core"
        done
        local log
        if [ -n "$(ls -A "$DIR/cores" 2>/dev/null)" ] || [ "${LAB_KEEP:-}" = 1 ]; then
            # The stations' logs, from memory into their folders.
            while IFS= read -r log; do
                cp --remove-destination "$(readlink -f "$log")" "$log" || true
            done < <(find "$DIR" -name events.log -type l)
        fi
        if [ -n "$(ls -A "$DIR/cores" 2>/dev/null)" ]; then
            touch "$DIR/kept"
            echo "lab: a program crashed: kept $DIR, its core dumps in $DIR/cores" \
                 "(gdb $BIN/lab_station CORE, or $BIN/examd)" >&2
        elif [ "${LAB_KEEP:-}" = 1 ]; then
            touch "$DIR/kept"
            echo "lab: kept $DIR" >&2
        else
            rm -rf "$DIR"
        fi
    fi
    [ -n "$LOGS" ] && rm -rf "$LOGS"
    exit "$rc"
}

MODE=loopback
sweep
if [ "$LOOPBACK" = 0 ] && bash "$NET" check; then
    MODE=namespaces
elif [ "$LOOPBACK" = 1 ]; then
    echo "lab: on loopback as asked: the database restart, the service's kill and the crashed" \
         "station, no cables" >&2
else
    echo "lab: network namespaces cannot be made here (they need root): the lab runs on" \
         "loopback, with the database restart, the service's kill and the crashed station but" \
         "no pulled cables" >&2
fi
trap cleanup EXIT
trap 'exit 130' INT TERM

DIR=$(mktemp -d "/tmp/tandrel-lab.$RUN.XXXXXX")
chmod 755 "$DIR"
# The stations' logs in memory where there is some (see the conductor's --logs).
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    LOGS=$(mktemp -d "/dev/shm/tandrel-lab.$RUN.XXXXXX")
    chmod 755 "$LOGS"
fi
mkdir -p "$DIR/pg" "$DIR/pg2" "$DIR/service" "$DIR/cores"
is_root && chown postgres "$DIR/pg" "$DIR/pg2"

stations=$(printf '%s\n' "${TIMELINE[@]}" | sed -n '/^--stations$/{n;p}')
if [ "$MODE" = namespaces ]; then
    bash "$NET" up "$RUN" $((stations * LABS)) "$([ "$FAILOVER" = 1 ] && echo standby)"
    SERVER=10.77.0.1
    PORT=5432
    STANDBY=10.77.0.3
    STANDBY_PORT=5432
    SERVICE_PORT=8517
    SERVICE2_PORT=8517
    IN_DB="ip netns exec $(bash "$NET" ns "$RUN" db)"
    IN_DB2="ip netns exec $(bash "$NET" ns "$RUN" db2)"
    IN_TEACHER="ip netns exec $(bash "$NET" ns "$RUN" t)"
else
    SERVER=127.0.0.1
    PORT=$(( 20000 + RANDOM % 30000 ))
    STANDBY=127.0.0.1
    STANDBY_PORT=$(( 20000 + RANDOM % 30000 ))
    SERVICE_PORT=$(( 20000 + RANDOM % 30000 ))
    SERVICE2_PORT=$(( 20000 + RANDOM % 30000 ))
    IN_DB=""
    IN_DB2=""
    IN_TEACHER=""
fi

# The lab's server: durable commits, as a real one keeps them, and room for every station.
as_postgres "$PG_BIN/initdb" -D "$DIR/pg/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 \
    >"$DIR/pg/initdb.log" 2>&1 || { cat "$DIR/pg/initdb.log" >&2; exit 2; }
[ "$MODE" = namespaces ] && printf '%s\n' "host all all 10.77.0.0/16 trust" \
    "host replication all 10.77.0.0/16 trust" >>"$DIR/pg/data/pg_hba.conf"
RUNAS=""
is_root && RUNAS="runuser -u postgres --"
# Only the first server waits for its standby: once promoted, the standby serves alone.
SYNC=""
[ "$FAILOVER" = 1 ] && SYNC="-c synchronous_standby_names='*'"
write_pg_ctl() {
    local most=$((stations * LABS + 100 > 300 ? stations * LABS + 100 : 300))
    OPTIONS="-p $PORT -k $DIR/pg -c listen_addresses=$SERVER -c fsync=on -c max_connections=$most $SYNC"
    OPTIONS2="-p $STANDBY_PORT -k $DIR/pg2 -c listen_addresses=$STANDBY -c fsync=on -c max_connections=$most"
    cat >"$DIR/pg-ctl.sh" <<CTL
#!/bin/sh
case "\$1" in
    stop) exec $IN_DB $RUNAS "$PG_BIN/pg_ctl" -D "$DIR/pg/data" -m fast -w stop >/dev/null ;;
    start) exec $IN_DB $RUNAS $PIN_DB "$PG_BIN/pg_ctl" -D "$DIR/pg/data" -l "$DIR/pg/server.log" -w -t 60 \\
               start -o "$OPTIONS" >/dev/null ;;
    # The server's machine dies: every process at once, its service too, and nothing more on
    # its cable.
    kill) pm=\$(head -n 1 "$DIR/pg/data/postmaster.pid")
        kill -KILL \$pm \$(pgrep -P \$pm)
        sh "$DIR/service-ctl.sh" kill 1
        [ "$MODE" = namespaces ] && bash "$NET" cut "$RUN" db
        exit 0 ;;
    standby) exec $IN_DB2 $RUNAS $PIN_DB2 "$PG_BIN/pg_ctl" -D "$DIR/pg2/data" -l "$DIR/pg2/server.log" \\
               -w -t 60 start -o "$OPTIONS2" >/dev/null ;;
    # What the guide tells the admin to do on the standby's machine: promote its database, then
    # start its service, which serves from now on.
    promote) $IN_DB2 $RUNAS "$PG_BIN/pg_ctl" -D "$DIR/pg2/data" -w promote >/dev/null || exit 1
        echo 2 >"$DIR/service/current"
        exec sh "$DIR/service-ctl.sh" start 2 ;;
esac
CTL
}

# The exam service beside each database: examd on the server's machine and, with --failover, a
# second one on the standby's. Its settings name the database as the console's do, with the
# owner's login, and are readable by their owner alone.
write_service_ini() { # FILE LISTEN DATASERVER PORT
    (
        umask 077
        cat >"$1" <<INI
[Server]
Driver=postgres
DataServer=$3
Port=$4
Database=newtest
User=postgres
Password=

[Service]
Listen=$2
INI
        # On loopback every station is 127.0.0.1: one address's limits would hold them all.
        [ "$MODE" = loopback ] && printf '%s\n' RequestsPerSecond=100000 Burst=100000 \
            ConcurrentPerAddress=10000 MaxConnections=100000 >>"$1"
    )
}
write_service_ctl() {
    cat >"$DIR/service-ctl.sh" <<CTL
#!/bin/sh
# service-ctl.sh start|kill [1|2]: the service of the server's machine (1) or the standby's
# (2); without a number the one that serves now. alive: whether every service that should
# run still does (the names of those that died by themselves on stdout, exit 1).
current=\$(cat "$DIR/service/current" 2>/dev/null || echo 1)
which=\${2:-\$current}
if [ "\$which" = 2 ]; then
    netns="$IN_DB2" pin="$PIN_DB2" listen="$STANDBY:$SERVICE2_PORT" host=$STANDBY port=$SERVICE2_PORT
else
    netns="$IN_DB" pin="$PIN_DB" listen="$SERVER:$SERVICE_PORT" host=$SERVER port=$SERVICE_PORT
fi
state="$DIR/service/examd\$which"
case "\$1" in
    start)
        mkdir -p "\$state.run"
        # Its core dump, should it crash, in a folder of its own.
        \$netns \$pin env QT_MESSAGE_PATTERN='%{time hh:mm:ss.zzz} %{message}' \\
            sh -c 'ulimit -c unlimited; cd "\$1" && exec "\$2" --config "\$3"' sh \\
            "\$state.run" "$BIN/examd" "\$state.ini" >>"\$state.log" 2>&1 &
        echo \$! >"\$state.pid"
        rm -f "\$state.killed"
        # Until it listens: it answers as soon as it does.
        for _ in \$(seq 1 100); do
            \$netns bash -c "exec 3<>/dev/tcp/\$host/\$port" 2>/dev/null && exit 0
            kill -0 "\$(cat "\$state.pid")" 2>/dev/null || { tail -n 5 "\$state.log" >&2; exit 1; }
            sleep 0.1
        done
        exit 1 ;;
    kill) touch "\$state.killed"
        kill -KILL "\$(cat "\$state.pid")" 2>/dev/null
        exit 0 ;;
    alive) rc=0
        for s in "$DIR"/service/examd?.pid; do
            [ -f "\$s" ] || continue
            s=\${s%.pid}
            [ -f "\$s.killed" ] && continue
            kill -0 "\$(cat "\$s.pid")" 2>/dev/null || { echo "\${s##*/}"; rc=1; }
        done
        exit \$rc ;;
esac
exit 2
CTL
}
cat >"$DIR/cable.sh" <<CABLE
#!/bin/sh
exec bash "$NET" "\$1" "$RUN" "\$2"
CABLE
# The station's program as its machine runs it: in its folder, with core dumps on, and its end
# recorded (pid, status: 128 + the signal when one ended it, the core dump kept) in
# FOLDER/exits, one line a run. The wrapper ends with the conductor (setpriv --pdeathsig), and
# the program with the wrapper.
cat >"$DIR/station-run.sh" <<STATION
#!/bin/sh
# station-run.sh COMPUTER N FOLDER ARGS...
name=\$1 n=\$2 dir=\$3
shift 3
if [ -n "\$name" ]; then hostname "\$name" || exit 2; fi
ulimit -c unlimited
cd "\$dir" || exit 2
rm -f core
"$BIN/lab_station" --dir "\$dir" "\$@" &
pid=\$!
wait \$pid
rc=\$?
kept=""
if [ -f core ]; then
    kept="$DIR/cores/station\$n.\$pid.core"
    mv core "\$kept"
fi
echo "\$pid \$rc \$kept" >>exits
exit \$rc
STATION
if [ "$MODE" = namespaces ]; then
    # Each station its own machine: its namespace and its own computer name (pc01, pc02, ...,
    # numbered through all labs).
    cat >"$DIR/station.sh" <<STATION
#!/bin/sh
# station.sh N FOLDER ARGS...
n=\$1; shift
exec ip netns exec "\$(bash "$NET" station-ns "$RUN" "\$n")" unshare --uts \\
    setpriv --pdeathsig KILL sh "$DIR/station-run.sh" "\$(printf 'pc%02d' "\$n")" "\$n" "\$@"
STATION
else
    cat >"$DIR/station.sh" <<STATION
#!/bin/sh
n=\$1; shift
exec setpriv --pdeathsig KILL sh "$DIR/station-run.sh" "" "\$n" "\$@"
STATION
fi

# On loopback the port may be taken: another one then.
started=0
for _ in 1 2 3 4 5 6 7 8 9 10; do
    write_pg_ctl
    if sh "$DIR/pg-ctl.sh" start; then started=1; break; fi
    [ "$MODE" = namespaces ] && break
    as_postgres "$PG_BIN/pg_ctl" -D "$DIR/pg/data" -m immediate stop >/dev/null 2>&1 || true
    PORT=$(( 20000 + RANDOM % 30000 ))
done
[ "$started" = 1 ] || { cat "$DIR/pg/server.log" >&2; exit 2; }
DATA_SERVER=$SERVER
if [ "$FAILOVER" = 1 ]; then
    # The standby as the guide makes it: a base backup that follows the server (-R), started.
    $IN_DB2 $RUNAS "$PG_BIN/pg_basebackup" -h "$SERVER" -p "$PORT" -U postgres \
        -D "$DIR/pg2/data" -R -X stream >/dev/null
    started=0
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        write_pg_ctl
        if sh "$DIR/pg-ctl.sh" standby; then started=1; break; fi
        [ "$MODE" = namespaces ] && break
        STANDBY_PORT=$(( 20000 + RANDOM % 30000 ))
    done
    [ "$started" = 1 ] || { cat "$DIR/pg2/server.log" >&2; exit 2; }
    insync=0
    for _ in $(seq 1 100); do
        n=$($IN_TEACHER "$PG_BIN/psql" -h "$SERVER" -p "$PORT" -U postgres -d postgres -Atc \
            "select count(*) from pg_stat_replication where sync_state = 'sync'")
        [ "$n" = 1 ] && { insync=1; break; }
        sleep 0.1
    done
    [ "$insync" = 1 ] || { echo "lab: the standby did not come into sync" >&2; exit 2; }
    DATA_SERVER="$SERVER:$PORT,$STANDBY:$STANDBY_PORT"
fi
$IN_TEACHER "$PG_BIN/psql" -q -h "$SERVER" -p "$PORT" -U postgres -d postgres \
    -c "create database newtest" >/dev/null

# The services, each on its port (on loopback another one when it is taken). The second, on the
# standby's machine with its database, is tried once here and started for good at the
# promotion.
start_service() { # 1|2
    local _
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        if [ "$1" = 1 ]; then
            write_service_ini "$DIR/service/examd1.ini" "$SERVER:$SERVICE_PORT" "$DATA_SERVER" "$PORT"
        else
            write_service_ini "$DIR/service/examd2.ini" "$STANDBY:$SERVICE2_PORT" "$STANDBY" \
                "$STANDBY_PORT"
        fi
        write_service_ctl
        sh "$DIR/service-ctl.sh" start "$1" && return 0
        sh "$DIR/service-ctl.sh" kill "$1"
        [ "$MODE" = namespaces ] && break
        if [ "$1" = 1 ]; then
            SERVICE_PORT=$(( 20000 + RANDOM % 30000 ))
        else
            SERVICE2_PORT=$(( 20000 + RANDOM % 30000 ))
        fi
    done
    echo "lab: the exam service $1 did not start (see $DIR/service/examd$1.log)" >&2
    return 1
}
echo 1 >"$DIR/service/current"
start_service 1 || exit 2
SERVICES=$SERVER:$SERVICE_PORT
if [ "$FAILOVER" = 1 ]; then
    start_service 2 || exit 2
    sh "$DIR/service-ctl.sh" kill 2
    SERVICES="$SERVICES,$STANDBY:$SERVICE2_PORT"
fi

conductor_args=(--server "$DATA_SERVER" --port "$PORT" --service "$SERVICES"
                --server-cpus "$SERVER_CPUS_FIGURE" "${TIMELINE[@]}")
[ "$MODE" = loopback ] && conductor_args+=(--loopback)
rc=0
if [ "$LABS" = 1 ]; then
    mkdir -m 700 "$DIR/runtime"
    # In the background, so that an interrupt reaches the trap at once.
    $IN_TEACHER $PIN_REST env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$DIR/runtime" \
        "$BIN/lab_conductor" --dir "$DIR" ${LOGS:+--logs "$LOGS"} "${conductor_args[@]}" &
    CONDUCTORS=($!)
    wait "${CONDUCTORS[0]}" || rc=$?
    CONDUCTORS=()
    exit "$rc"
fi

# Lab K's stations are stations (K-1)*S+1 to K*S of the run's network; only the first lab's
# pg-ctl.sh acts on the server.
for k in $(seq 1 "$LABS"); do
    lab=$DIR/lab$k
    mkdir -p "$lab"
    mkdir -m 700 "$lab/runtime"
    first=$(((k - 1) * stations))
    printf '#!/bin/sh\nn=$1; shift\nexec sh "%s" $((%d + n)) "$@"\n' "$DIR/station.sh" "$first" \
        >"$lab/station.sh"
    printf '#!/bin/sh\nexec sh "%s" "$1" $((%d + $2))\n' "$DIR/cable.sh" "$first" >"$lab/cable.sh"
    for ctl in pg-ctl.sh service-ctl.sh; do
        if [ "$k" = 1 ]; then
            printf '#!/bin/sh\nexec sh "%s" "$@"\n' "$DIR/$ctl" >"$lab/$ctl"
        else
            printf '#!/bin/sh\n# The first lab acts on the server for all.\nexit 0\n' >"$lab/$ctl"
        fi
    done
    $IN_TEACHER $PIN_REST env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$lab/runtime" \
        "$BIN/lab_conductor" --dir "$lab" ${LOGS:+--logs "$LOGS/lab$k"} --lab "$k" \
        --labs "$LABS" "${conductor_args[@]}" \
        >"$lab/figures" 2> >(sed -u "s/^lab: /lab$k: /" >&2) &
    CONDUCTORS+=($!)
done
for pid in "${CONDUCTORS[@]}"; do
    code=0
    wait "$pid" || code=$?
    [ "$code" -gt "$rc" ] && rc=$code
done
CONDUCTORS=()

for k in $(seq 1 "$LABS"); do
    sed "s|^|lab$k/|" "$DIR/lab$k/figures"
done
# All labs together: counts add up, times take the worst lab, the write times are pooled.
cat "$DIR"/lab*/figures | awk -F': ' -v labs="$LABS" '
    /^lab\.network:/ { network = $2 }
    /^lab\.server-cpus:/ { cpus = $2 }
    /^(lab\.(stations|answers|answers-lost|scores-lost|wrong-final-scores|stations-failed|station-crashes|service-crashes|answers-kept-waiting|scores-kept-waiting|cables-pulled|console\.outage-boxes|failover\.answers-lost|failover\.scores-lost)):/ {
        if (!($1 in sum)) order[++n] = $1
        sum[$1] += $2
    }
    /^(station\.ui-(stall|late)\.max\.ms|lab\.(recovery|recovery\.database|recovery\.service|longest-blocked|server-down|service-down|failover)\.s|lab\.console\.(grid-back|sheets-graded-after-end)\.s):/ {
        if (!($1 in worst)) order[++n] = $1
        if (!($1 in worst) || $2 == "never" || ($2 + 0 > worst[$1] + 0 && worst[$1] != "never"))
            worst[$1] = $2
    }
    END {
        print "lab.network: " network
        print "lab.server-cpus: " cpus
        print "lab.labs: " labs
        for (i = 1; i <= n; ++i)
            print order[i] ": " (order[i] in sum ? sum[order[i]] : worst[order[i]])
    }'
sort -n "$DIR"/lab*/answer-write.ms 2>/dev/null | awk '
    { v[NR] = $1 }
    END {
        if (NR == 0) { print "lab.answer-write.p99.ms: 0.0"; print "lab.answer-write.median.ms: 0.0"; exit }
        p = int(0.99 * NR); if (p < 0.99 * NR) ++p
        m = int(0.5 * NR); if (m < 0.5 * NR) ++m
        printf "lab.answer-write.p99.ms: %.1f\nlab.answer-write.median.ms: %.1f\n", v[p], v[m]
    }'
exit "$rc"
