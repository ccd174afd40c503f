// SPDX-License-Identifier: GPL-3.0-or-later
// The exam service on PostgreSQL with durable commits: one answer at a time through the
// stations' own client (the request, the commit, the reply), and the most answers per second it
// stores while the 99th percentile stays under 50 ms, sent by wrk over 300 stations' keep-alive
// connections at a rate that rises step by step.
#include "net/service.h"
#include "support/testdb.h"
#include "support/testservice.h"
#include "stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStations = 300;
constexpr int kQuestions = 40;
const QString kExam = u"期末"_s;

struct Seat
{
    int sid = 0;
    QList<int> eids;
};

QList<Seat> fill()
{
    testdb::addClassroom(u"lab1"_s, {{u"nowExam"_s, kExam},
                                     {u"nowgrade"_s, u"高一"_s},
                                     {u"nowClass"_s, u"1班"_s},
                                     {u"begintest"_s, u"开始"_s}});
    testdb::exec(u"insert into questions (qName, title, A, B, C, D, answer, score, ntype) "
                 u"values ('T', '题', '甲', '乙', '丙', '丁', 'B', 2, 0)"_s);
    const QString qid = testdb::select(u"select qID from questions"_s).first().text(0);
    QList<Seat> seats;
    for (int n = 1; n <= kStations; ++n) {
        Seat seat;
        seat.sid = testdb::addStudent(u"高一"_s, u"1班"_s, n, u"学生%1"_s.arg(n));
        // All on loopback here: the service lets its own machine hold any number of students.
        testdb::exec(u"insert into mark (sid, ExamName, loginIP) values (:s, :e, '127.0.0.1')"_s,
                     {{u"s"_s, seat.sid}, {u"e"_s, kExam}});
        for (int q = 1; q <= kQuestions; ++q)
            testdb::exec(u"insert into exam (ExamName, Eorder, sID, QID) values (:e, :o, :s, :q)"_s,
                         {{u"e"_s, kExam}, {u"o"_s, q}, {u"s"_s, seat.sid}, {u"q"_s, qid}});
        for (const core::Record& r :
             testdb::select(u"select Eid from exam where sID=:s"_s, {{u"s"_s, seat.sid}}))
            seat.eids.append(r.text(0).toInt());
        seats.append(seat);
    }
    return seats;
}

QJsonObject answerBody(const Seat& seat, QRandomGenerator& random)
{
    static const QStringList letters = {u"A"_s, u"B"_s, u"C"_s, u"D"_s};
    return {{u"classroom"_s, u"lab1"_s},
            {u"sid"_s, seat.sid},
            {u"eid"_s, seat.eids.at(int(random.bounded(seat.eids.size())))},
            {u"fillIn"_s, false},
            {u"values"_s, QJsonArray{letters.at(int(random.bounded(4)))}}};
}

// One answer after the other through the stations' client: its p99 and median.
std::pair<double, double> oneAtATime(const QList<Seat>& seats)
{
    net::Service::instance().configure(core::Settings::load(), u"bench"_s);
    QRandomGenerator random(7);
    std::vector<double> ms;
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer t;
        t.start();
        net::call(u"answer"_s, answerBody(seats.at(i % seats.size()), random));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return {bench::percentile(ms, 0.99), bench::percentile(ms, 0.5)};
}

struct Step
{
    double storedPerSecond = 0;
    double p99 = 0;
    long failed = 0;
};

// wrk's script: each request an answer of one of the seats, each connection pausing between
// its requests so that the 300 together send about `rate` a second.
QString wrkScript(const QList<Seat>& seats, int rate)
{
    QString seatsTable;
    for (const Seat& seat : seats) {
        QStringList eids;
        for (int eid : seat.eids)
            eids.append(QString::number(eid));
        seatsTable += u"{%1,{%2}},\n"_s.arg(seat.sid).arg(eids.join(u','));
    }
    return uR"(local seats = {
%1}
local letters = {"A", "B", "C", "D"}
local n = 0
local pause = %2
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
function request()
    n = n + 1
    local seat = seats[(n % #seats) + 1]
    local body = string.format(
        '{"classroom":"lab1","sid":%d,"eid":%d,"fillIn":false,"values":["%s"]}',
        seat[1], seat[2][math.random(#seat[2])], letters[math.random(4)])
    return wrk.format(nil, "/api/answer", nil, body)
end
function delay()
    return math.random(math.floor(pause / 2), math.floor(pause * 3 / 2))
end
function done(summary, latency, requests)
    local bad = summary.errors.connect + summary.errors.read + summary.errors.write
              + summary.errors.status + summary.errors.timeout
    io.write(string.format("done %d %d %d %.3f\n", summary.requests, bad,
                           summary.duration, latency:percentile(99) / 1000))
end
)"_s.arg(seatsTable)
        .arg(kStations * 1000 / rate);
}

// About `rate` answers a second for `seconds` from 300 keep-alive connections, sent by wrk:
// a load tool of its own process, so that what is measured is the service, not its client.
std::optional<Step> steady(const QList<Seat>& seats, int rate, int seconds)
{
    QTemporaryFile script(QDir::tempPath() + u"/bench-service-XXXXXX.lua"_s);
    if (!script.open())
        return std::nullopt;
    script.write(wrkScript(seats, rate).toUtf8());
    script.flush();
    QProcess wrk;
    wrk.start(u"wrk"_s, {u"-t2"_s, u"-c%1"_s.arg(kStations), u"-d%1s"_s.arg(seconds),
                         u"--timeout"_s, u"10s"_s, u"-s"_s, script.fileName(),
                         u"http://127.0.0.1:%1"_s.arg(testservice::port())});
    if (!wrk.waitForFinished((seconds + 30) * 1000) || wrk.exitCode() != 0) {
        std::fprintf(stderr, "bench_service: wrk: %s\n", wrk.readAllStandardError().constData());
        return std::nullopt;
    }
    for (const QByteArray& line : wrk.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 5 || f[0] != "done")
            continue;
        Step s;
        s.failed = f[2].toLong();
        s.storedPerSecond = double(f[1].toLong() - s.failed) * 1e6 / f[3].toDouble();
        s.p99 = f[4].toDouble();
        return s;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qputenv("EXAM_TEST_BACKEND", "postgres");
    QString why;
    if (!testdb::setUp(&why)) {
        std::fprintf(stderr, "bench_service: %s\n", qPrintable(why));
        return 1;
    }
    const QList<Seat> seats = fill();
    testservice::Options options = testservice::defaults();
    options.workers = 4;
    options.traffic.requestsPerSecond = 100000; // every station shares loopback here
    options.traffic.burst = 100000;
    options.traffic.concurrentPerAddress = 100000; // also bounds its connections
    testservice::start(options);

    const auto [p99, median] = oneAtATime(seats);
    std::printf("service.answer.p99.ms: %.2f\nservice.answer.median.ms: %.2f\n", p99, median);
    std::fflush(stdout);

    // Warm: every worker's statements prepared, the connections' first requests made.
    (void)steady(seats, 250, 2);
    // Steps of 10 s: in a shorter one a single pause of the machine (a checkpoint, another
    // program) weighs on the 99th percentile as much as the load does.
    Step best;
    for (int rate : {500, 1000, 1500, 1750, 2000, 2250, 2500, 3000, 3500, 4000, 5000}) {
        const std::optional<Step> s = steady(seats, rate, 10);
        if (!s) {
            std::fprintf(stderr, "bench_service: wrk did not run (./run bench installs it)\n");
            break;
        }
        std::fprintf(stderr, "bench_service: %d/s asked, %.0f/s stored, p99 %.1f ms, %ld failed\n",
                     rate, s->storedPerSecond, s->p99, s->failed);
        if (s->p99 >= 50 || s->failed > 0)
            break;
        if (s->storedPerSecond > best.storedPerSecond)
            best = *s;
    }
    std::printf("service.answers-per-s: %.0f\n", best.storedPerSecond);
    std::printf("service.answers-per-s.p99.ms: %.1f\n", best.p99);
    testservice::stop();
    testdb::tearDown();
    return 0;
}
