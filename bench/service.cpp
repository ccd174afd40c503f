// SPDX-License-Identifier: GPL-3.0-or-later
// The exam service on PostgreSQL with durable commits: one answer at a time through the
// stations' own client (the request, the commit, the reply), and the most answers per second it
// stores while the 99th percentile stays under 50 ms, sent by 300 stations' keep-alive
// connections at a steady rate that rises step by step.
#include "net/service.h"
#include "support/testdb.h"
#include "support/testservice.h"
#include "stats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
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
    double sentPerSecond = 0;
    double storedPerSecond = 0;
    double p99 = 0;
    int failed = 0;
};

// `rate` answers a second for `seconds`, spread over the stations' connections (a network
// manager keeps at most six to one host, so each holds the connections of six stations).
Step steady(const QList<Seat>& seats, int rate, int seconds)
{
    std::vector<std::unique_ptr<QNetworkAccessManager>> nams;
    for (int i = 0; i < kStations / 6; ++i) {
        nams.push_back(std::make_unique<QNetworkAccessManager>());
        nams.back()->setProxy(QNetworkProxy::NoProxy);
    }
    const QUrl url(u"http://127.0.0.1:%1/api/answer"_s.arg(testservice::port()));
    QRandomGenerator random(11);
    std::vector<double> ms;
    int failed = 0;
    int sent = 0;
    int open = 0;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    const qint64 total = qint64(rate) * seconds;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Catch up with the schedule: the rate holds whatever the timer's grain.
        const qint64 due = std::min(total, clock.elapsed() * rate / 1000);
        for (; sent < due; ++sent) {
            const int station = sent % kStations;
            QNetworkRequest request(url);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
            const qint64 at = clock.nsecsElapsed();
            QNetworkReply* reply = nams[size_t(station % nams.size())]->post(
                request, QJsonDocument(answerBody(seats.at(station), random)).toJson());
            ++open;
            QObject::connect(reply, &QNetworkReply::finished, [&, reply, at] {
                ms.push_back(double(clock.nsecsElapsed() - at) / 1e6);
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                    ++failed;
                reply->deleteLater();
                if (--open == 0 && sent >= total)
                    loop.quit();
            });
        }
        if (sent >= total)
            tick.stop();
    });
    tick.start(2);
    loop.exec();
    Step s;
    s.sentPerSecond = rate;
    s.storedPerSecond = double(ms.size() - size_t(failed)) * 1000.0 / double(clock.elapsed());
    s.p99 = bench::percentile(ms, 0.99);
    s.failed = failed;
    return s;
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

    Step best;
    for (int rate : {250, 500, 1000, 1500, 2000, 2500, 3000, 4000, 5000}) {
        const Step s = steady(seats, rate, 5);
        std::fprintf(stderr, "bench_service: %d/s sent, %.0f/s stored, p99 %.1f ms, %d failed\n",
                     rate, s.storedPerSecond, s.p99, s.failed);
        if (s.p99 >= 50 || s.failed > 0)
            break;
        best = s;
    }
    std::printf("service.answers-per-s: %.0f\n", best.storedPerSecond);
    std::printf("service.answers-per-s.p99.ms: %.1f\n", best.p99);
    testservice::stop();
    testdb::tearDown();
    return 0;
}
