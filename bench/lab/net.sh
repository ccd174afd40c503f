#!/usr/bin/env bash
# The lab's network: one namespace for the switch (a bridge), one for the database server, one
# for the teacher's machine and one per student station, each joined to the switch by a veth
# pair. Nothing is made in the machine's own namespace: removing the namespaces removes it all.
#
#   net.sh up RUN STATIONS [standby]
#                              make the network of run RUN (a number, the conductor's pid);
#                              standby adds a second server machine, db2
#   net.sh down RUN            remove it, and end what still runs inside it
#   net.sh pull RUN STATION    the station's cable comes loose: its switch port goes down, so
#   net.sh plug RUN STATION    its packets vanish without a reset; plug puts it back
#   net.sh cut RUN MACHINE     a machine's cable (db, db2, t) comes loose for good
#   net.sh sweep               remove what runs that ended without cleaning up left behind
#   net.sh check               whether namespaces can be made here (exit 0) or not
#
# Addresses of a test network of its own, inside these namespaces only: the server 10.77.0.1,
# the teacher 10.77.0.2, the standby server 10.77.0.3, stations 10.77.1.1 onwards (200 to a
# block: station 201 is 10.77.2.1).
set -euo pipefail

# NET_PREFIX: namespaces apart from the lab's (a test's), which the lab's sweep leaves alone.
PREFIX=${NET_PREFIX:-tlab}
SUBNET=16
SERVER_ADDR=10.77.0.1
TEACHER_ADDR=10.77.0.2
STANDBY_ADDR=10.77.0.3

ns() { # RUN NAME
    echo "$PREFIX$1-$2"
}
station_name() { # N
    printf 's%03d' "$1"
}
station_addr() { # N
    echo "10.77.$((1 + ($1 - 1) / 200)).$((($1 - 1) % 200 + 1))"
}

# One machine: namespace NAME with eth0 at ADDR, its cable in switch port PORT.
attach() { # RUN NAME PORT ADDR
    local run=$1 name=$2 port=$3 addr=$4 sw
    sw=$(ns "$run" sw)
    ip netns add "$(ns "$run" "$name")"
    ip -n "$sw" link add name "$port" type veth peer name eth0 netns "$(ns "$run" "$name")"
    ip -n "$sw" link set dev "$port" master br0 up
    ip -n "$(ns "$run" "$name")" addr add "$addr/$SUBNET" dev eth0
    ip -n "$(ns "$run" "$name")" link set eth0 up
    ip -n "$(ns "$run" "$name")" link set lo up
}

up() { # RUN STATIONS [standby]
    local run=$1 stations=$2 sw
    sw=$(ns "$run" sw)
    ip netns add "$sw"
    ip -n "$sw" link add br0 type bridge
    ip -n "$sw" link set br0 up
    attach "$run" db db "$SERVER_ADDR"
    attach "$run" t t "$TEACHER_ADDR"
    if [ "${3:-}" = standby ]; then attach "$run" db2 db2 "$STANDBY_ADDR"; fi
    for n in $(seq 1 "$stations"); do
        attach "$run" "$(station_name "$n")" "$(station_name "$n")" "$(station_addr "$n")"
    done
}

# Ends what still runs in the namespaces of RUN (a server, stations), then removes them.
down() { # RUN
    local run=$1 name pids
    for name in $(ip netns list | awk '{print $1}' | grep -E "^$PREFIX$run-" || true); do
        pids=$(ip netns pids "$name" 2>/dev/null || true)
        if [ -n "$pids" ]; then
            # shellcheck disable=SC2086
            kill -KILL $pids 2>/dev/null || true
        fi
    done
    for name in $(ip netns list | awk '{print $1}' | grep -E "^$PREFIX$run-" || true); do
        ip netns delete "$name" 2>/dev/null || true
    done
}

pull() { # RUN STATION
    ip -n "$(ns "$1" sw)" link set dev "$(station_name "$2")" down
}

plug() { # RUN STATION
    ip -n "$(ns "$1" sw)" link set dev "$(station_name "$2")" up
}

cut() { # RUN MACHINE
    ip -n "$(ns "$1" sw)" link set dev "$2" down
}

# Runs of which no conductor lives any more.
sweep() {
    local run
    for run in $(ip netns list | awk '{print $1}' | sed -n "s/^$PREFIX\([0-9][0-9]*\)-.*/\1/p" | sort -u); do
        if ! grep -qs 'lab.sh' "/proc/$run/cmdline"; then
            echo "removing the network of an earlier lab run ($run)" >&2
            down "$run"
        fi
    done
}

check() {
    [ "$(id -u)" = 0 ] || return 1
    local probe
    probe=$(ns "$$" probe)
    ip netns add "$probe" 2>/dev/null || return 1
    local ok=0
    ip -n "$probe" link add br0 type bridge 2>/dev/null || ok=1
    ip netns delete "$probe" 2>/dev/null || true
    return $ok
}

case "${1:-}" in
    up) up "$2" "$3" "${4:-}" ;;
    down) down "$2" ;;
    pull) pull "$2" "$3" ;;
    plug) plug "$2" "$3" ;;
    cut) cut "$2" "$3" ;;
    sweep) sweep ;;
    check) check ;;
    ns) ns "$2" "$3" ;;
    station-ns) ns "$2" "$(station_name "$3")" ;;
    *) echo "usage: net.sh up|down|pull|plug|cut|sweep|check ..." >&2; exit 2 ;;
esac
