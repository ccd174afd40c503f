// SPDX-License-Identifier: GPL-3.0-or-later
// One student machine of the simulated lab: logs in, answers the theory paper at a student's
// pace and takes the typing, file and spreadsheet tests, all through the station programs' own
// code and only through the exam service (the client's login, paper, answer queue and journal,
// the typing score, FileTask's grading and score, SheetTask's hand-in and its result), every
// request asynchronous on the one thread. It holds no database login. It keeps a log of what
// the student did and how late its event loop turned (a 50 ms heartbeat), for the conductor to
// check against the database.
//
//   lab_station --dir FOLDER --number SNO --seed N --paper-ms MS [--tests-from-ms MS]
//               [--arrive-ms MS]
//
// --arrive-ms: how long after the login opens the student comes to the station and logs in.
//
// The settings come from $TANDREL_INI as on a real station; the answer journal lives in
// FOLDER/journal, the log in FOLDER/events.log. Started again after a crash, it logs in again,
// opens the paper (taking in what the journal kept) and goes on where its log ends.
#include "answerjournal.h"
#include "answerqueue.h"
#include "core/settings.h"
#include "core/taskstart.h"
#include "filedata.h"
#include "filerules.h"
#include "handin.h"
#include "labbank.h"
#include "lablog.h"
#include "labplan.h"
#include "labsheets.h"
#include "login.h"
#include "net/retryingrequest.h"
#include "net/service.h"
#include "paperstore.h"
#include "sheetbooks.h"
#include "typingdata.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <functional>
#include <map>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// How long a station keeps trying to store what the student did before it gives up.
constexpr qint64 kGiveUpMs = 240000;
// How long it waits, after its hand-in is stored, for the teacher's side to grade it.
constexpr qint64 kResultWaitMs = 180000;

class Station : public QObject
{
public:
    Station(const QString& dir, qint64 number, quint32 seed, qint64 paperMs, qint64 testsFromMs,
            qint64 arriveMs)
        : m_dir(dir), m_number(number), m_seed(seed), m_paperMs(paperMs),
          m_testsFromMs(testsFromMs), m_arriveMs(arriveMs),
          m_log(QDir(dir).filePath(u"events.log"_s))
    {
    }

    ~Station() override
    {
        for (QThread* thread : std::as_const(m_working))
            thread->wait();
    }

    int run();

private:
    void log(QJsonObject o)
    {
        const QByteArray line = lab::logLine(std::move(o));
        m_log.write(line); // unbuffered: one write a line, kept when the process is killed
    }
    void fail(const QString& why)
    {
        log({{u"ev"_s, u"failed"_s}, {u"why"_s, why}});
        std::fprintf(stderr, "station %lld: %s\n", m_number, qPrintable(why));
        QCoreApplication::exit(2);
    }
    // A login step that met no service (or a busy one): the box says so, and the student
    // presses again a little later, `again`. False when the request had its answer.
    bool retryLater(const net::Result& r, std::function<void()> again);

    void readClassroom(int attempt);
    void lookUp();
    void bind();
    void readMark();
    void openPaper();
    void paperOpened(const client::paper::StudentPaper& paper);
    void begin();
    void next();
    void runStep(int index);
    void answer(int index, const lab::Step& s);
    void delivered(const client::AnswerQueue::Answer& a, int tries);
    struct Test
    {
        bool started = false;
        bool skipped = false;
        bool opening = false;
        QString folder;
        // A typing test: what the service gave at its start, and when (this process's clock).
        QString article;
        QString token;
        int minutes = 0;
        QElapsedTimer openedAt;
        QList<filetask::WinTask> fileTasks;
        QList<core::SheetTask> sheetTasks;
    };
    // A test whose start met no service: the student tries again a little later.
    void defer(int index);
    void startTest(int index, lab::Step::Kind kind);
    void openTest(int index, lab::Step::Kind kind);
    void testOpened(int index, lab::Step::Kind kind);
    void handIn(int index, lab::Step::Kind kind);
    void typingEnd(bool english);
    // The student at work in another program (the file manager, the spreadsheet program): off
    // the station program's thread, as on a real station; `then` goes on on it.
    void studentWorks(std::function<void()> work, std::function<void()> then);
    void fileEnd(const Test& test);
    void sheetEnd(const Test& test);
    void askResult(const QString& token);
    // `scored` reads the score from the reply of a request the service grades.
    net::RetryingRequest* keep(const QString& request, const QJsonObject& body,
                               const QString& column, const QVariant& value = {},
                               std::function<int(const QJsonObject&)> scored = {});
    void checkFinished();
    void watchStalls();

    QString m_dir;
    qint64 m_number;
    quint32 m_seed;
    qint64 m_paperMs;
    qint64 m_testsFromMs;
    qint64 m_arriveMs;
    QFile m_log;

    core::Settings m_settings;
    QString m_exam, m_testDisk, m_studentId, m_markId, m_name;
    int m_loginAttempts = 0;
    bool m_atLogin = false; // the login window waits for the teacher
    QList<client::paper::Question> m_paper;
    QList<lab::Step> m_steps;
    int m_next = 0;
    int m_resumedAt = 0; // the first step of this run
    int m_deferred = 0;
    std::map<int, Test> m_tests; // by step kind
    qint64 m_shiftMs = 0;        // after a restart: the remaining steps start now
    QElapsedTimer m_clock;
    QTimer m_stepTimer;
    QList<QPointer<net::RetryingRequest>> m_writes;
    QList<QThread*> m_working; // the student's work under way
    QElapsedTimer m_sinceLastStep;
    QTimer m_finishTimer;
    // The spreadsheet hand-in's result: asked for until the teacher's side has graded it.
    QString m_resultToken;
    bool m_resultShown = false;
    QElapsedTimer m_sinceHandInStored;

    QTimer m_stallTimer;
    QElapsedTimer m_sinceTick;
    double m_maxLateMs = 0;
    double m_maxHeldMs = 0;
    double m_queuedMs = 0; // cpuQueueMs() at the last beat
    struct Sent
    {
        int step = 0;
        QElapsedTimer since;   // the click
        qint64 journalUs = -1; // from the click until it was on the disk and sent
    };
    std::map<QString, Sent> m_sent; // by eid
};

// The classroom row: the exam and the test drive, once the teacher has opened the login.
void Station::readClassroom(int attempt)
{
    net::Service::instance().post(u"classroom"_s, {}, this, [this, attempt](const net::Result& r) {
        const QJsonObject room = net::value(r.body, u"classroom"_s).toObject();
        if (r.ok() && !net::text(room, u"nowClass"_s).isEmpty() &&
            !net::text(room, u"begintest"_s).isEmpty()) {
            m_exam = net::text(room, u"nowExam"_s);
            m_testDisk = net::text(room, u"testdisk"_s);
            QTimer::singleShot(int(m_arriveMs), this, [this] { lookUp(); });
            return;
        }
        // Started before the teacher opens the login, as a lab's machines are: a few minutes.
        if (attempt == 300) {
            fail(r.ok() ? u"the lab was not opened for login"_s : r.text);
            return;
        }
        if (!r.ok())
            log({{u"ev"_s, u"login-again"_s}, {u"why"_s, r.text}});
        else if (!m_atLogin) {
            m_atLogin = true;
            log({{u"ev"_s, u"at-login"_s}});
        }
        QTimer::singleShot(r.ok() ? 1000 : 2000, this,
                           [this, attempt] { readClassroom(attempt + 1); });
    });
}

bool Station::retryLater(const net::Result& r, std::function<void()> again)
{
    if (r.kind != net::Result::Kind::Unreachable && r.kind != net::Result::Kind::Busy)
        return false;
    if (++m_loginAttempts == 60) {
        fail(r.text);
        return true;
    }
    log({{u"ev"_s, u"login-again"_s}, {u"why"_s, r.text}});
    QTimer::singleShot(2000, this, std::move(again));
    return true;
}

void Station::lookUp()
{
    client::lookUpStudent(
        m_number, this, [this](const net::Result& r, const QList<client::Student>& found) {
            if (retryLater(r, [this] { lookUp(); }))
                return;
            if (!r.ok() || found.size() != 1) {
                fail(r.ok() ? u"%1 students with number %2"_s.arg(found.size()).arg(m_number)
                            : r.text);
                return;
            }
            m_studentId = found.first().id;
            m_name = found.first().name;
            bind();
        });
}

void Station::bind()
{
    client::bindLogin(
        m_studentId, this, [this](const client::LoginLock& lock, const net::Result& r) {
            if (retryLater(r, [this] { bind(); }))
                return;
            if (!lock.bound) {
                fail(lock.otherComputer.isEmpty() ? lock.refusal
                                                  : u"bound to %1"_s.arg(lock.otherComputer));
                return;
            }
            readMark();
        });
}

void Station::readMark()
{
    client::readMark(m_studentId, this, [this](const net::Result& r, const QJsonObject& mark) {
        if (retryLater(r, [this] { readMark(); }))
            return;
        if (!r.ok()) {
            fail(r.text);
            return;
        }
        m_markId = net::text(mark, u"mID"_s);
        log({{u"ev"_s, u"login"_s},
             {u"sid"_s, m_studentId},
             {u"mid"_s, m_markId},
             {u"name"_s, m_name}});
        openPaper();
    });
}

void Station::openPaper()
{
    client::paper::openPaper(
        m_studentId, m_exam, this,
        [this](const net::Result& r, const client::paper::StudentPaper& paper) {
            if (retryLater(r, [this] { openPaper(); }))
                return;
            if (!r.ok()) {
                fail(r.text);
                return;
            }
            paperOpened(paper);
        });
}

void Station::paperOpened(const client::paper::StudentPaper& paper)
{
    m_paper = paper.questions;
    // The paper comes without its keys; the lab's student knows them from the bank.
    QList<client::paper::Question> known = m_paper;
    for (client::paper::Question& q : known) {
        for (const lab::TheoryQuestion& b : lab::theoryBank()) {
            if (b.title != q.title)
                continue;
            q.answer = b.answer;
            if (q.type == client::paper::Type::FillIn)
                q.columns = b.columns;
        }
    }
    m_steps = lab::makePlan(known, m_seed, m_paperMs, m_testsFromMs);

    // What an earlier run of this station did, from its log: where to go on, and what the
    // paper should show now.
    QHash<QString, QJsonArray> lastAnswer;
    int done = 0;
    for (const QJsonObject& o : lab::readLog(m_log.fileName())) {
        if (o.contains(u"step"_s))
            done = std::max(done, o.value(u"step"_s).toInt() + 1);
        if (o.value(u"ev"_s).toString() == u"answer")
            lastAnswer.insert(o.value(u"eid"_s).toString(), o.value(u"values"_s).toArray());
    }
    int mismatches = 0;
    for (const client::paper::Question& q : std::as_const(m_paper)) {
        const auto it = lastAnswer.constFind(q.eid);
        if (it == lastAnswer.cend())
            continue;
        for (int i = 0; i < 4; ++i) {
            const QJsonValue v = it->at(i);
            const bool same = v.isNull() || v.isUndefined()
                                  ? q.stored[i].isNull()
                                  : !q.stored[i].isNull() && q.stored[i].toString() == v.toString();
            if (!same) {
                ++mismatches;
                break;
            }
        }
    }
    m_next = done;
    m_resumedAt = done;
    if (done > 0 && done < m_steps.size())
        m_shiftMs = m_steps.at(done).atMs - 1000;
    log({{u"ev"_s, u"paper"_s},
         {u"questions"_s, int(m_paper.size())},
         {u"steps"_s, int(m_steps.size())},
         {u"resumeAt"_s, done},
         {u"waiting"_s, client::AnswerQueue::instance()->pending()},
         {u"mismatches"_s, mismatches}});
    begin();
}

void Station::next()
{
    if (m_next >= m_steps.size()) {
        m_sinceLastStep.start();
        m_finishTimer.start();
        checkFinished();
        return;
    }
    const qint64 due = m_steps.at(m_next).atMs - m_shiftMs;
    m_stepTimer.start(int(std::max<qint64>(0, due - m_clock.elapsed())));
}

void Station::runStep(int index)
{
    const lab::Step& s = m_steps.at(index);
    switch (s.kind) {
    case lab::Step::Choice:
    case lab::Step::Keystroke:
        answer(index, s);
        break;
    case lab::Step::English:
    case lab::Step::Chinese:
    case lab::Step::FileTest:
    case lab::Step::SheetTest:
        if (s.handIn)
            handIn(index, s.kind);
        else
            startTest(index, s.kind);
        break;
    }
}

void Station::answer(int index, const lab::Step& s)
{
    client::AnswerQueue::Answer a;
    if (s.kind == lab::Step::Choice) {
        a = client::paper::choiceAnswer(m_studentId, m_exam, s.eid, s.choice);
    } else {
        std::array<bool, 4> blanks{};
        for (const client::paper::Question& q : std::as_const(m_paper))
            if (q.eid == s.eid)
                blanks = client::paper::blanksOf(q);
        a = client::paper::fillInAnswer(m_studentId, m_exam, s.eid, blanks, s.texts);
    }
    QJsonArray values;
    for (const QVariant& v : std::as_const(a.values))
        values.append(v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(v.toString()));
    // The student's act is logged before the program handles it.
    log({{u"ev"_s, u"answer"_s},
         {u"step"_s, index},
         {u"eid"_s, s.eid},
         {u"fill"_s, a.fillIn},
         {u"values"_s, values}});
    Sent sent;
    sent.step = index;
    sent.since.start();
    m_sent[s.eid] = sent;
    client::AnswerQueue::instance()->submit(a);
}

// An answer reached the service and its database: how long it took from the click, and
// whether it waited.
void Station::delivered(const client::AnswerQueue::Answer& a, int tries)
{
    const auto it = m_sent.find(a.eid);
    if (it == m_sent.end())
        return; // replayed from the journal of an earlier run
    const qint64 us = it->second.since.nsecsElapsed() / 1000;
    log({{u"ev"_s, u"wrote"_s},
         {u"step"_s, it->second.step},
         {u"us"_s, double(us)},
         {u"journalUs"_s, double(it->second.journalUs)},
         {u"from"_s, double(QDateTime::currentMSecsSinceEpoch() - us / 1000)},
         {u"waiting"_s, tries > 1 ? 1 : 0}});
    m_sent.erase(it);
}

// A score or hand-in the station asks to store; the log says when it is.
net::RetryingRequest* Station::keep(const QString& request, const QJsonObject& body,
                                    const QString& column, const QVariant& value,
                                    std::function<int(const QJsonObject&)> scored)
{
    auto* write = new net::RetryingRequest(request, body, this);
    m_writes.append(write);
    QObject::connect(write, &net::RetryingRequest::stored, this,
                     [this, column, scored](const QJsonObject& reply) {
        if (scored)
            log({{u"ev"_s, u"score"_s}, {u"col"_s, column}, {u"value"_s, scored(reply)}});
        log({{u"ev"_s, u"stored"_s}, {u"col"_s, column}});
        checkFinished();
    });
    QObject::connect(
        write, &net::RetryingRequest::waiting, this, [this, column](const QString&, int attempts) {
            log({{u"ev"_s, u"waiting"_s}, {u"col"_s, column}, {u"attempts"_s, attempts}});
        });
    QObject::connect(write, &net::RetryingRequest::failed, this, [this, column](const QString& e) {
        fail(u"%1 refused: %2"_s.arg(column, e));
    });
    if (value.isValid()) // a hand-in has no score of its own: the teacher's side grades it
        log({{u"ev"_s, u"score"_s},
             {u"col"_s, column},
             {u"value"_s, QJsonValue::fromVariant(value)}});
    return write;
}

QString scoreColumn(lab::Step::Kind kind)
{
    switch (kind) {
    case lab::Step::English:
        return u"mEnglist"_s;
    case lab::Step::Chinese:
        return u"mChinese"_s;
    case lab::Step::FileTest:
        return u"mSystem"_s;
    default:
        return u"mExcel"_s;
    }
}

void Station::defer(int index)
{
    ++m_deferred;
    QTimer::singleShot(3000, this, [this, index] {
        --m_deferred;
        runStep(index);
        checkFinished();
    });
}

// Opening a test: the client's check of its score (a test whose score is stored is refused),
// then the start-up of FileTask or SheetTask (the student of the mark row, the tasks, the work
// folder filled). With no service the start fails and the student tries again a little later.
void Station::startTest(int index, lab::Step::Kind kind)
{
    Test& test = m_tests[kind];
    if (test.opening || test.started)
        return;
    test.opening = true;
    const QString column = scoreColumn(kind);
    client::readMark(m_studentId, this,
                     [this, index, kind, column](const net::Result& r, const QJsonObject& mark) {
                         Test& test = m_tests[kind];
                         if (!r.ok()) {
                             test.opening = false;
                             defer(index);
                             return;
                         }
                         if (!net::value(mark, column).isNull()) {
                             test.opening = false;
                             test.skipped = true;
                             log({{u"ev"_s, u"skip"_s}, {u"step"_s, index}, {u"col"_s, column}});
                             return;
                         }
                         openTest(index, kind);
                     });
}

void Station::openTest(int index, lab::Step::Kind kind)
{
    if (kind == lab::Step::English || kind == lab::Step::Chinese) {
        // The typing window reads its text and time.
        const auto test = kind == lab::Step::English ? typing::Test::English
                                                     : typing::Test::Chinese;
        net::Service::instance().post(
            u"typing"_s, client::typingRequest(test, m_studentId), this,
            [this, index, kind](const net::Result& r) {
                Test& t = m_tests[kind];
                t.opening = false;
                const client::TestText text = client::testTextFrom(r.body);
                if (!r.ok() || text.article.isEmpty() || !text.minutes) {
                    if (r.ok()) {
                        fail(u"the typing test has no text"_s);
                        return;
                    }
                    defer(index);
                    return;
                }
                t.article = text.article;
                t.token = text.token;
                t.minutes = *text.minutes;
                t.openedAt.start();
                testOpened(index, kind);
            });
        return;
    }
    // FileTask and SheetTask: the service names the student of the mark row bound here.
    net::Service::instance().post(
        u"task"_s, {{u"mID"_s, client::idValue(m_markId)}}, this,
        [this, index, kind](const net::Result& r) {
            Test& test = m_tests[kind];
            if (!r.ok()) {
                test.opening = false;
                if (r.kind == net::Result::Kind::Refused)
                    fail(r.text);
                else
                    defer(index);
                return;
            }
            const core::TaskStart start = core::taskStartFor(
                m_settings, m_testDisk, net::text(r.body, u"sid"_s), net::text(r.body, u"sName"_s));
            if (!start.refusal.isEmpty()) {
                fail(start.refusal);
                return;
            }
            test.folder = start.taker.workFolderPath;
            const bool file = kind == lab::Step::FileTest;
            net::Service::instance().post(
                file ? u"filetasks"_s : u"sheettasks"_s, {}, this,
                [this, index, kind, file](const net::Result& r) {
                    Test& test = m_tests[kind];
                    test.opening = false;
                    if (!r.ok()) {
                        if (r.kind == net::Result::Kind::Refused)
                            fail(r.text);
                        else
                            defer(index);
                        return;
                    }
                    QDir().mkpath(test.folder);
                    if (file) {
                        // The student reads each task's instruction; the lab knows from its
                        // bank what that asks.
                        const filetask::TaskSet set = filetask::taskSetFromReply(r.body);
                        test.fileTasks.clear();
                        for (const QString& title : set.titles)
                            for (const lab::FileTaskDef& d : lab::fileBank())
                                if (d.title == title)
                                    test.fileTasks.append(
                                        {d.title, d.kind, d.other, d.olds, d.news, d.score});
                        filetask::Workspace(test.folder)
                            .prepare(filetask::preparationPlan(set.prepare),
                                     QByteArrayLiteral("lab"));
                    } else {
                        test.sheetTasks = sheettask::tasksFromReply(r.body);
                        QString error;
                        if (!sheettask::writeStudentWorkbooks(test.sheetTasks, test.folder,
                                                              &error)) {
                            fail(error);
                            return;
                        }
                    }
                    testOpened(index, kind);
                });
        });
}

void Station::testOpened(int index, lab::Step::Kind kind)
{
    m_tests[kind].started = true;
    log({{u"ev"_s, u"test"_s}, {u"step"_s, index}, {u"col"_s, scoreColumn(kind)}});
}

void Station::handIn(int index, lab::Step::Kind kind)
{
    Test& test = m_tests[kind];
    if (test.skipped)
        return;
    if (!test.started) {
        // Still waiting to open it; or opened by the run before a crash, and opened again now
        // as its student would, under its own step.
        if (!test.opening && index >= m_resumedAt)
            for (int i = 0; i < m_resumedAt; ++i)
                if (m_steps.at(i).kind == kind && !m_steps.at(i).handIn)
                    startTest(i, kind);
        defer(index);
        return;
    }
    log({{u"ev"_s, u"hand-in"_s}, {u"step"_s, index}, {u"col"_s, scoreColumn(kind)}});
    switch (kind) {
    case lab::Step::English:
    case lab::Step::Chinese:
        typingEnd(kind == lab::Step::English);
        break;
    case lab::Step::FileTest:
        fileEnd(test);
        break;
    default:
        sheetEnd(test);
        break;
    }
}

// The typing test's time is up: its record goes to the service as the typing window sends
// it, once as much time has passed since its start as the record spans.
void Station::typingEnd(bool english)
{
    const Test& test = m_tests[english ? lab::Step::English : lab::Step::Chinese];
    const typing::Record record =
        lab::typingRecord(m_seed, english, test.article, test.minutes, test.token);
    const QString column = english ? u"mEnglist"_s : u"mChinese"_s;
    const QJsonObject body = client::recordRequest(m_studentId, record);
    const qint64 wait = std::max<qint64>(0, record.endMs + 500 - test.openedAt.elapsed());
    ++m_deferred;
    QTimer::singleShot(wait, this, [this, body, column] {
        --m_deferred;
        keep(u"typing/record"_s, body, column, {},
             [](const QJsonObject& reply) { return client::scoreFromReply(reply); })
            ->start();
    });
}

void Station::studentWorks(std::function<void()> work, std::function<void()> then)
{
    QThread* thread = QThread::create(std::move(work));
    m_working.append(thread);
    QObject::connect(thread, &QThread::finished, this, [this, thread, then = std::move(then)] {
        m_working.removeOne(thread);
        thread->deleteLater();
        then();
        checkFinished();
    });
    thread->start();
}

void Station::fileEnd(const Test& test)
{
    // The student at work in the file manager.
    auto done = std::make_shared<QJsonArray>();
    studentWorks(
        [tasks = test.fileTasks, folder = test.folder, seed = m_seed, done] {
            const QDir root(folder);
            const auto path = [&root](const QString& entry) {
                QString p = entry;
                p.replace(u'\\', u'/');
                if (p.endsWith(u'/'))
                    p.chop(1);
                return root.filePath(p);
            };
            for (int t = 0; t < tasks.size(); ++t) {
                const filetask::WinTask& task = tasks.at(t);
                const QStringList olds = filetask::usedEntries(task.oldFiles);
                const QStringList news = filetask::usedEntries(task.newFiles);
                const bool byOld = task.qtype == u"改名" || task.qtype == u"删除";
                for (int e = 0; e < (byOld ? olds.size() : news.size()); ++e) {
                    if (!lab::doesFileEntry(seed, t, e))
                        continue;
                    bool ok = false;
                    if (task.qtype == u"新建") {
                        const QString p = path(news.at(e));
                        QFile f(p);
                        ok = filetask::isFolderEntry(news.at(e))
                                 ? QDir().mkpath(p)
                                 : f.open(QIODevice::WriteOnly) && f.write("new") == 3;
                    } else if (task.qtype == u"复制") {
                        ok = QFile::copy(path(olds.at(e)), path(news.at(e)));
                    } else if (task.qtype == u"移动" || task.qtype == u"改名") {
                        ok = QFile::rename(path(olds.at(e)), path(news.at(e)));
                    } else if (task.qtype == u"删除") {
                        ok = QFile::remove(path(olds.at(e)));
                    }
                    if (ok)
                        done->append(QJsonArray{task.qtitle, e});
                }
            }
        },
        [this, done] {
            // "完成交卷": FileTask's listing of the folder, sent until the service has graded
            // it; the score is what the service sent back.
            const Test& test = m_tests[lab::Step::FileTest];
            log({{u"ev"_s, u"file"_s}, {u"done"_s, *done}});
            keep(u"filetest"_s,
                 filetask::fileTestRequest(m_studentId,
                                           QUuid::createUuid().toString(QUuid::WithoutBraces),
                                           filetask::listWorkFolder(test.folder)),
                 u"mSystem"_s, {},
                 [](const QJsonObject& reply) { return filetask::gradingFromReply(reply).total; })
                ->start();
        });
}

void Station::sheetEnd(const Test& test)
{
    // The student's work in the spreadsheet program: a task done leaves the workbook as the
    // bank's model has it.
    auto done = std::make_shared<QList<bool>>();
    studentWorks(
        [tasks = test.sheetTasks, folder = test.folder, seed = m_seed, done] {
            for (int t = 0; t < tasks.size(); ++t) {
                done->append(false);
                if (!lab::doesSheetTask(seed, t))
                    continue;
                QString error;
                done->last() =
                    lab::scoreSheet(tasks.at(t).qtype, true)
                        .save(sheettask::workbookPath(folder, tasks.at(t).testFileName), &error);
            }
        },
        [this, done] {
            // "完成交卷": SheetTask's hand-in, kept trying until stored; then its result, once
            // the teacher's side has graded it.
            const Test& test = m_tests[lab::Step::SheetTest];
            const QList<core::SheetTask>& tasks = test.sheetTasks;
            QJsonArray handed;
            for (int t = 0; t < tasks.size(); ++t)
                handed.append(
                    QJsonObject{{u"title"_s, tasks.at(t).qtitle}, {u"done"_s, done->at(t)}});
            log({{u"ev"_s, u"sheet"_s}, {u"tasks"_s, handed}});
            const QString token = sheettask::newHandInToken();
            net::RetryingRequest* write =
                keep(u"handin"_s,
                     sheettask::handInRequest(m_markId, token,
                                              sheettask::readStudentWorkbooks(tasks, test.folder)),
                     u"sheethandin"_s, {});
            write->setRetryInterval(5000, 5000); // as SheetTask's result window
            m_resultToken = token;
            QObject::connect(write, &net::RetryingRequest::stored, this, [this, token] {
                m_sinceHandInStored.start();
                askResult(token);
            });
            write->start();
        });
}

// As SheetTask's result window: asked again every two seconds until graded.
void Station::askResult(const QString& token)
{
    net::Service::instance().post(
        u"handin/result"_s, sheettask::handInResultRequest(token), this,
        [this, token](const net::Result& r) {
            if (r.ok()) {
                if (const auto result = sheettask::handInResultFrom(r.body)) {
                    m_resultShown = true;
                    log({{u"ev"_s, u"sheet-result"_s}, {u"total"_s, result->total}});
                    checkFinished();
                    return;
                }
            }
            if (m_sinceHandInStored.elapsed() > kResultWaitMs) {
                log({{u"ev"_s, u"no-sheet-result"_s}});
                m_resultShown = true; // the student closes the window without it
                checkFinished();
                return;
            }
            QTimer::singleShot(2000, this, [this, token] { askResult(token); });
        });
}

void Station::checkFinished()
{
    if (m_next < m_steps.size() || m_deferred > 0 || !m_sinceLastStep.isValid())
        return;
    bool writing = client::AnswerQueue::instance()->pending() > 0;
    for (const auto& w : std::as_const(m_writes))
        if (w && !w->isStored())
            writing = true;
    if (!m_resultToken.isEmpty() && !m_resultShown)
        writing = true;
    if (!m_working.isEmpty())
        writing = true;
    for (const auto& [kind, test] : m_tests)
        if (test.opening)
            writing = true;
    if (!writing) {
        log({{u"ev"_s, u"done"_s}});
        QCoreApplication::exit(0);
        return;
    }
    if (m_sinceLastStep.elapsed() > kGiveUpMs)
        fail(u"still not stored: %1 answers"_s.arg(client::AnswerQueue::instance()->pending()));
}

// How long this thread has waited for a CPU, in ms: what one machine running every station
// of the lab adds to a beat's delay, which a station of its own would not see.
double cpuQueueMs()
{
#ifdef Q_OS_LINUX
    // Opened once, on the main thread (the first beat), and read again from its start.
    static QFile f(u"/proc/thread-self/schedstat"_s);
    if ((f.isOpen() || f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) && f.seek(0)) {
        char text[128];
        const qint64 n = f.read(text, sizeof text - 1);
        if (n > 0) {
            text[n] = 0;
            const QList<QByteArray> fields = QByteArray(text).simplified().split(' ');
            if (fields.size() >= 2)
                return double(fields.at(1).toLongLong()) / 1e6;
        }
    }
#endif
    return 0;
}

// A heartbeat on the event loop every 50 ms for the whole run; a beat that came late was held
// by whatever the program did meanwhile, or waited for a CPU that the other stations had.
void Station::watchStalls()
{
    m_stallTimer.setTimerType(Qt::PreciseTimer);
    m_stallTimer.setInterval(50);
    m_sinceTick.start();
    m_queuedMs = cpuQueueMs();
    QObject::connect(&m_stallTimer, &QTimer::timeout, this, [this] {
        const double late = double(m_sinceTick.nsecsElapsed()) / 1e6 - 50;
        m_sinceTick.restart();
        const double queued = cpuQueueMs();
        const double held = std::max(0.0, late - (queued - m_queuedMs));
        m_queuedMs = queued;
        if (late > m_maxLateMs) {
            m_maxLateMs = late;
            log({{u"ev"_s, u"late"_s}, {u"ms"_s, late}});
        }
        if (held > m_maxHeldMs) {
            m_maxHeldMs = held;
            log({{u"ev"_s, u"held"_s}, {u"ms"_s, held}});
        }
        if (held > 200)
            log({{u"ev"_s, u"stall"_s}, {u"ms"_s, held}});
    });
    m_stallTimer.start();
}

void Station::begin()
{
    QObject::connect(client::AnswerQueue::instance(), &client::AnswerQueue::pendingChanged, this,
                     [this](int n) {
                         log({{u"ev"_s, u"pending"_s}, {u"n"_s, n}});
                         checkFinished();
                     });
    QObject::connect(client::AnswerQueue::instance(), &client::AnswerQueue::delivered, this,
                     &Station::delivered);
    QObject::connect(client::AnswerQueue::instance(), &client::AnswerQueue::sending, this,
                     [this](const client::AnswerQueue::Answer& a) {
                         const auto it = m_sent.find(a.eid);
                         if (it != m_sent.end() && it->second.journalUs < 0)
                             it->second.journalUs = it->second.since.nsecsElapsed() / 1000;
                     });
    QObject::connect(client::AnswerQueue::instance(), &client::AnswerQueue::refused, this,
                     [this](const client::AnswerQueue::Answer& a, const QString& text) {
                         log({{u"ev"_s, u"refused"_s}, {u"eid"_s, a.eid}, {u"why"_s, text}});
                     });
    m_stepTimer.setSingleShot(true);
    m_stepTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_stepTimer, &QTimer::timeout, this, [this] {
        const int index = m_next++;
        runStep(index);
        next();
    });
    m_finishTimer.setInterval(1000);
    QObject::connect(&m_finishTimer, &QTimer::timeout, this, &Station::checkFinished);
    m_clock.start();
    next();
}

int Station::run()
{
    if (!m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(m_log.fileName()));
        return 2;
    }
    log({{u"ev"_s, u"start"_s}, {u"pid"_s, double(QCoreApplication::applicationPid())}});
    watchStalls();
    client::AnswerJournal::setFolder(QDir(m_dir).filePath(u"journal"_s));
    m_settings = core::Settings::load();
    if (!m_settings.dataServer.isEmpty() || !m_settings.password.isEmpty()) {
        std::fprintf(stderr, "a station's settings name a database\n");
        return 2;
    }
    net::Service::instance().configure(m_settings, u"student"_s);
    // Once the event loop turns, as a window's first requests go.
    QTimer::singleShot(0, this, [this] { readClassroom(1); });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
#ifdef Q_OS_LINUX
    // A station never outlives the conductor that started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"lab_station"_s);
    const QStringList args = QCoreApplication::arguments();
    const auto value = [&args](const QString& name, const QString& fallback = {}) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const QString dir = value(u"--dir"_s);
    if (dir.isEmpty() || value(u"--number"_s).isEmpty()) {
        std::fprintf(stderr, "usage: lab_station --dir FOLDER --number SNO --seed N --paper-ms MS "
                             "[--tests-from-ms MS] [--arrive-ms MS]\n");
        return 2;
    }
    Station station(dir, value(u"--number"_s).toLongLong(), value(u"--seed"_s, u"1"_s).toUInt(),
                    value(u"--paper-ms"_s, u"60000"_s).toLongLong(),
                    value(u"--tests-from-ms"_s, u"0"_s).toLongLong(),
                    value(u"--arrive-ms"_s, u"0"_s).toLongLong());
    return station.run();
}
