#!/usr/bin/env bash
# Two stations on two addresses of a real network (namespaces and a switch, as the lab makes
# them) and a third outside the classroom's network, against the real examd: the login binds
# to the address the service sees, another computer cannot take the row over, a station reads
# only its own student, and the classroom's network shuts out the rest. Each line of the table
# is one request and the answer it must get. Needs root for the namespaces; skipped without.
#
#   twostations.sh --bin BUILD_BIN_DIR
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
NET=$HERE/../../bench/lab/net.sh
BIN=""
[ "${1:-}" = --bin ] && BIN=$(cd "$2" && pwd)
[ -x "$BIN/examd" ] && [ -x "$BIN/examdb" ] || { echo "usage: twostations.sh --bin DIR" >&2; exit 2; }
command -v curl >/dev/null && command -v sqlite3 >/dev/null || { echo "needs curl and sqlite3" >&2; exit 2; }

# Namespaces of their own, apart from the lab's, which its runs sweep.
export NET_PREFIX=ttwo
RUN=$$
bash "$NET" check || { echo "SKIP: network namespaces need root"; exit 77; }

DIR=$(mktemp -d /tmp/tandrel-twostations.XXXXXX)
EXAMD=""
cleanup() {
    [ -n "$EXAMD" ] && kill -KILL "$EXAMD" 2>/dev/null || true
    bash "$NET" down "$RUN" || true
    rm -rf "$DIR"
}
trap cleanup EXIT

ROOM=二号机房
DB=$DIR/lab.sqlite
printf '[Server]\nDriver=sqlite\nDatabase=%s\nclassroom=%s\n' "$DB" "$ROOM" >"$DIR/tandrel.ini"
export TANDREL_INI=$DIR/tandrel.ini
"$BIN/examdb" init >/dev/null
# pc01 and pc02 are the lab's; pc03 sits in the same network but outside the classroom's.
"$BIN/examdb" classroom add "$ROOM" --network 10.77.1.1/32,10.77.1.2/32 >/dev/null
sqlite3 "$DB" <<SQL
update classroom set nowExam='期中', nowgrade='高一', nowClass='1班', begintest='开始'
    where classroom='$ROOM';
insert into students (sGrade, sClass, sNo, sName) values
    ('高一', '1班', 1, '甲'), ('高一', '1班', 2, '乙'), ('高一', '1班', 3, '丙');
insert into questions (qName, title, A, B, C, D, answer, score, ntype)
    values ('T', '题', '甲', '乙', '丙', '丁', 'B', 2, 0);
insert into mark (sid, ExamName) select sid, '期中' from students;
insert into exam (ExamName, Eorder, sID, QID) select '期中', 1, sid, 1 from students;
SQL
sid() { sqlite3 "$DB" "select sid from students where sNo=$1"; }
eid() { sqlite3 "$DB" "select Eid from exam where sID=$(sid "$1")"; }
S1=$(sid 1) S2=$(sid 2) S3=$(sid 3) E1=$(eid 1) E2=$(eid 2)

bash "$NET" up "$RUN" 3
in_ns() { # MACHINE COMMAND...
    local machine=$1
    shift
    ip netns exec "$(bash "$NET" ns "$RUN" "$machine")" "$@"
}
cat >"$DIR/examd.ini" <<INI
[Server]
Driver=sqlite
Database=$DB

[Service]
Listen=10.77.0.1:8517
INI
chmod 600 "$DIR/examd.ini"
in_ns db "$BIN/examd" --config "$DIR/examd.ini" >"$DIR/examd.log" 2>&1 &
EXAMD=$!
for _ in $(seq 1 100); do
    in_ns s001 curl -s --max-time 1 -o /dev/null http://10.77.0.1:8517/ && break
    kill -0 "$EXAMD" 2>/dev/null || { cat "$DIR/examd.log" >&2; exit 1; }
    sleep 0.1
done

# station (1-3) request body -> status, and a text the reply must hold ("" for none)
failed=0
while IFS='|' read -r station request body status holds; do
    [ -z "$station" ] && continue
    for v in S1 S2 S3 E1 E2; do body=${body//\$$v/${!v}}; done
    reply=$(in_ns "$(printf 's%03d' "$station")" curl -s --max-time 10 -w '\n%{http_code}' \
        -H 'Content-Type: application/json' -H 'X-Tandrel-Program: student' \
        -d "{\"classroom\":\"$ROOM\"${body:+,$body}}" "http://10.77.0.1:8517/api/$request")
    got=${reply##*$'\n'}
    text=${reply%$'\n'*}
    if [ "$got" != "$status" ] || { [ -n "$holds" ] && [[ "$text" != *"$holds"* ]]; }; then
        echo "FAIL: pc0$station $request $body: $got $text (want $status${holds:+ with $holds})"
        failed=1
    else
        echo "ok: pc0$station $request: $got"
    fi
done <<'TABLE'
1|student|"number":1|200|"sName":"甲"
1|login|"sid":$S1|200|"bound":true
2|login|"sid":$S1|409|10.77.1.1
2|login|"sid":$S2|200|"bound":true
1|login|"sid":$S1|200|"bound":true
1|login|"sid":$S2|409|10.77.1.2
2|mark|"sid":$S1|403|
2|paper|"sid":$S1|403|
2|answer|"sid":$S1,"eid":$E1,"fillIn":false,"values":["B"]|403|
2|answer|"sid":$S2,"eid":$E1,"fillIn":false,"values":["B"]|200|"stored":false
1|mark|"sid":$S1|200|"10.77.1.1"
1|paper|"sid":$S1|200|"answer":null
1|answer|"sid":$S1,"eid":$E1,"fillIn":false,"values":["C"]|200|"stored":true
2|answer|"sid":$S2,"eid":$E2,"fillIn":false,"values":["A"]|200|"stored":true
3|classroom||403|
3|student|"number":3|403|
3|login|"sid":$S3|403|
TABLE

kill -TERM "$EXAMD"
wait "$EXAMD" || true
EXAMD=""
# What the service stored: each row bound to its own computer, the outsider to none, and only
# the answers each station gave for its own student.
stored=$(sqlite3 -separator ' ' "$DB" "select s.sNo, ifnull(m.loginIP, '-'), ifnull(e.studentAnswer, '-')
    from students s join mark m on m.sid=s.sid join exam e on e.sID=s.sid order by s.sNo")
want=$'1 10.77.1.1 C\n2 10.77.1.2 A\n3 - -'
if [ "$stored" != "$want" ]; then
    echo "FAIL: stored rows:"
    echo "$stored"
    failed=1
fi
exit "$failed"
