// SPDX-License-Identifier: GPL-3.0-or-later
// One student machine of the simulated lab: logs in, answers the theory paper at a student's
// pace and takes the typing, file and spreadsheet tests, all through the programs' own code
// (the client's login, answer queue and journal, the typing score update, FileTask's grading
// and retrying score write, SheetTask's retrying hand-in), their statements on the programs'
// database worker. It keeps a log of what the student did and how late its event loop turned
// (a 50 ms heartbeat), for the conductor to check against the database.
//
//   lab_station --dir FOLDER --number SNO --seed N --paper-ms MS [--tests-from-ms MS]
//
// The settings come from $TANDREL_INI as on a real station; the answer journal lives in
// FOLDER/journal, the log in FOLDER/events.log. Started again after a crash, it logs in again,
// opens the paper (taking in what the journal kept) and goes on where its log ends.
#include "answerjournal.h"
#include "answerqueue.h"
#include "core/classroom.h"
#include "core/database.h"
#include "core/dbworker.h"
#include "core/platform.h"
#include "core/retryingwrite.h"
#include "core/settings.h"
#include "core/tasktaker.h"
#include "filedata.h"
#include "filerules.h"
#include "handin.h"
#include "lablog.h"
#include "labplan.h"
#include "labsheets.h"
#include "login.h"
#include "paperstore.h"
#include "sheetgrading.h"
#include "typingrules.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// A pause during which the station's event loop goes on turning (the heartbeat with it).
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// How long a station keeps trying to store what the student did before it gives up.
constexpr qint64 kGiveUpMs = 240000;

class Station : public QObject
{
public:
    Station(const QString& dir, qint64 number, quint32 seed, qint64 paperMs, qint64 testsFromMs)
        : m_dir(dir), m_number(number), m_seed(seed), m_paperMs(paperMs),
          m_testsFromMs(testsFromMs), m_log(QDir(dir).filePath(u"events.log"_s))
    {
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

    bool openConnection();
    // A test whose start met the server away: the student tries again a little later.
    void defer(int index)
    {
        ++m_deferred;
        QTimer::singleShot(3000, this, [this, index] {
            --m_deferred;
            runStep(index);
            checkFinished();
        });
    }
    bool logIn();
    void openPaper();
    void next();
    void runStep(int index);
    void answer(int index, const lab::Step& s);
    void delivered(const client::AnswerQueue::Answer& a, int tries);
    struct Test
    {
        bool started = false;
        bool skipped = false;
        QString folder;
        QList<filetask::WinTask> fileTasks;
        QList<sheettask::SheetTask> sheetTasks;
    };
    void startTest(int index, lab::Step::Kind kind);
    void handIn(int index, lab::Step::Kind kind);
    void typingEnd(bool english);
    void fileEnd(const Test& test);
    void sheetEnd(const Test& test);
    void keep(core::RetryingWrite* write, const QString& column, const QVariant& value);
    void checkFinished();
    void watchStalls();

    QString m_dir;
    qint64 m_number;
    quint32 m_seed;
    qint64 m_paperMs;
    qint64 m_testsFromMs;
    QFile m_log;

    core::Settings m_settings;
    QString m_grade, m_class, m_exam, m_testDisk, m_studentId, m_markId, m_name;
    QList<client::paper::Question> m_paper;
    QList<lab::Step> m_steps;
    int m_next = 0;
    int m_deferred = 0;
    std::map<int, Test> m_tests; // by step kind
    qint64 m_shiftMs = 0;        // after a restart: the remaining steps start now
    QElapsedTimer m_clock;
    QTimer m_stepTimer;
    QList<QPointer<core::RetryingWrite>> m_writes;
    QElapsedTimer m_sinceLastStep;
    QTimer m_finishTimer;

    QTimer m_stallTimer;
    QElapsedTimer m_sinceTick;
    double m_maxLateMs = 0;
    std::map<QString, std::pair<int, QElapsedTimer>> m_sent; // by eid: step, since submitted
};

bool Station::openConnection()
{
    // A student whose client cannot reach the server starts it again a little later.
    for (int attempt = 1; attempt <= 30; ++attempt) {
        m_settings = core::Settings::load();
        core::worker::configure(m_settings);
        bool connected = false;
        core::worker::run([&] { connected = core::worker::connected(); });
        if (connected)
            return true;
        log({{u"ev"_s, u"connect-failed"_s}, {u"why"_s, core::worker::connectError()}});
        pause(2000);
    }
    return false;
}

bool Station::logIn()
{
    core::Statement ADOQuerySystemset(core::classroomSql());
    for (int attempt = 1;; ++attempt) {
        core::Record room;
        core::worker::run(
            [&] { room = core::readClassroom(ADOQuerySystemset, m_settings.classroom); });
        m_grade = room.text(u"nowGrade"_s);
        m_class = room.text(u"nowClass"_s);
        m_exam = room.text(u"nowExam"_s);
        m_testDisk = room.text(u"testdisk"_s);
        if (!m_class.isEmpty() && !room.text(u"begintest"_s).isEmpty())
            break;
        if (attempt == 60) {
            fail(u"the lab was not opened for login"_s);
            return false;
        }
        pause(1000);
    }
    core::Statement ADOQueryStudent(client::studentLookupSql());
    core::Rows found;
    core::worker::run(
        [&] { found = client::lookUpStudent(ADOQueryStudent, m_grade, m_class, m_number); });
    if (found.size() != 1) {
        fail(u"%1 students with number %2"_s.arg(found.size()).arg(m_number));
        return false;
    }
    m_studentId = found.first().text(u"sId"_s);
    m_name = found.first().text(u"sName"_s);
    core::Statement ADOQueryCheckIp(client::loginCheckSql());
    const QString computer = core::platform::computerName();
    const QDateTime now = QDateTime::currentDateTime();
    client::LoginLock lock;
    core::worker::run([&] {
        // Its text depends on the backend of the worker's connection.
        core::Statement QMarkIP(client::loginMarkSql(), core::Repeat::Safe);
        lock = client::bindLogin(ADOQueryCheckIp, QMarkIP, m_exam, m_studentId, computer, now);
    });
    if (!lock.bound) {
        fail(u"bound to %1"_s.arg(lock.otherComputer));
        return false;
    }
    core::Statement ADOQueryMark(client::markSql());
    core::worker::run(
        [&] { m_markId = client::readMark(ADOQueryMark, m_studentId, m_exam).text(u"mID"_s); });
    log({{u"ev"_s, u"login"_s},
         {u"sid"_s, m_studentId},
         {u"mid"_s, m_markId},
         {u"name"_s, m_name},
         {u"computer"_s, core::platform::computerName()}});
    return true;
}

void Station::openPaper()
{
    core::Statement QstTest(client::paper::paperSql());
    m_paper = client::paper::openPaper(QstTest, m_settings.classroom, m_studentId, m_exam);
    m_steps = lab::makePlan(m_paper, m_seed, m_paperMs, m_testsFromMs);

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
    if (done > 0 && done < m_steps.size())
        m_shiftMs = m_steps.at(done).atMs - 1000;
    log({{u"ev"_s, u"paper"_s},
         {u"questions"_s, int(m_paper.size())},
         {u"steps"_s, int(m_steps.size())},
         {u"resumeAt"_s, done},
         {u"waiting"_s, client::AnswerQueue::instance()->pending()},
         {u"mismatches"_s, mismatches}});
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
    QElapsedTimer took;
    took.start();
    m_sent[s.eid] = {index, took};
    client::AnswerQueue::instance()->submit(a);
}

// An answer reached the server: how long it took from the click, and whether it waited.
void Station::delivered(const client::AnswerQueue::Answer& a, int tries)
{
    const auto it = m_sent.find(a.eid);
    if (it == m_sent.end())
        return; // replayed from the journal of an earlier run
    const qint64 us = it->second.second.nsecsElapsed() / 1000;
    log({{u"ev"_s, u"wrote"_s},
         {u"step"_s, it->second.first},
         {u"us"_s, double(us)},
         {u"from"_s, double(QDateTime::currentMSecsSinceEpoch() - us / 1000)},
         {u"waiting"_s, tries > 1 ? 1 : 0}});
    m_sent.erase(it);
}

// A score the station asks to store; the log says when it is.
void Station::keep(core::RetryingWrite* write, const QString& column, const QVariant& value)
{
    m_writes.append(write);
    QObject::connect(write, &core::RetryingWrite::stored, this, [this, column](int rows) {
        log({{u"ev"_s, u"stored"_s}, {u"col"_s, column}, {u"rows"_s, rows}});
        checkFinished();
    });
    QObject::connect(
        write, &core::RetryingWrite::waiting, this, [this, column](const QString&, int attempts) {
            log({{u"ev"_s, u"waiting"_s}, {u"col"_s, column}, {u"attempts"_s, attempts}});
        });
    QObject::connect(write, &core::RetryingWrite::failed, this, [this, column](const QString& e) {
        fail(u"%1 refused: %2"_s.arg(column, e));
    });
    if (value.isValid()) // a hand-in has no score of its own: the console grades it
        log({{u"ev"_s, u"score"_s},
             {u"col"_s, column},
             {u"value"_s, QJsonValue::fromVariant(value)}});
    write->start();
}

// The client refuses a test whose score is stored; a station started again does the same.
bool taken(const QString& studentId, const QString& exam, const QString& column)
{
    core::Statement ADOQueryMark(client::markSql());
    bool stored = false;
    core::worker::run(
        [&] { stored = !client::readMark(ADOQueryMark, studentId, exam).isNull(column); });
    return stored;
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

// Opening a test: the client's check of its score, and the start-up of FileTask or SheetTask
// (the tasks read, the work folder filled). With the server away the start fails and the
// student tries again a little later.
void Station::startTest(int index, lab::Step::Kind kind)
{
    const QString column = scoreColumn(kind);
    Test& test = m_tests[kind];
    core::TaskStart start;
    try {
        if (taken(m_studentId, m_exam, column)) {
            test.skipped = true;
            log({{u"ev"_s, u"skip"_s}, {u"step"_s, index}, {u"col"_s, column}});
            return;
        }
        core::worker::run([&] {
            if (kind == lab::Step::FileTest) {
                start = core::findTaskTaker(m_settings, m_markId, m_testDisk);
                test.fileTasks = filetask::readTasks(m_settings.classroom);
            } else if (kind == lab::Step::SheetTest) {
                start = core::findTaskTaker(m_settings, m_markId, m_testDisk);
                test.sheetTasks = sheettask::readSheetTasks(m_settings.classroom);
            }
        });
    } catch (const core::Failure&) {
        defer(index);
        return;
    }
    if (!start.refusal.isEmpty()) {
        fail(start.refusal);
        return;
    }
    test.folder = start.taker.workFolderPath;
    if (kind == lab::Step::FileTest) {
        QDir().mkpath(test.folder);
        filetask::Workspace(test.folder)
            .prepare(filetask::preparationPlan(test.fileTasks), QByteArrayLiteral("lab"));
    } else if (kind == lab::Step::SheetTest) {
        QDir().mkpath(test.folder);
        QString error;
        if (!sheettask::writeStudentWorkbooks(test.sheetTasks, test.folder, &error)) {
            fail(error);
            return;
        }
    }
    test.started = true;
    log({{u"ev"_s, u"test"_s}, {u"step"_s, index}, {u"col"_s, column}});
}

void Station::handIn(int index, lab::Step::Kind kind)
{
    Test& test = m_tests[kind];
    if (test.skipped)
        return;
    if (!test.started) { // still waiting to open it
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

// The typing test's time is up: its score is stored as the typing window stores it.
void Station::typingEnd(bool english)
{
    const lab::Typing t = lab::typing(m_seed, english);
    const int score = english ? client::typing::englishScore(t.right, t.wrong, t.minutes)
                              : client::typing::chineseScore(t.right, t.wrong, t.minutes);
    const client::typing::ScoreUpdate update = client::typing::scoreUpdate(
        english ? client::typing::Test::English : client::typing::Test::Chinese, m_studentId,
        m_exam, score);
    // As the typing window does: the write belongs to the application.
    keep(new core::RetryingWrite(update.sql, update.params, QCoreApplication::instance()),
         english ? u"mEnglist"_s : u"mChinese"_s, score);
}

void Station::fileEnd(const Test& test)
{
    // The student at work in the file manager.
    QJsonArray done;
    const QDir root(test.folder);
    const auto path = [&root](const QString& entry) {
        QString p = entry;
        p.replace(u'\\', u'/');
        if (p.endsWith(u'/'))
            p.chop(1);
        return root.filePath(p);
    };
    for (int t = 0; t < test.fileTasks.size(); ++t) {
        const filetask::WinTask& task = test.fileTasks.at(t);
        const QStringList olds = filetask::usedEntries(task.oldFiles);
        const QStringList news = filetask::usedEntries(task.newFiles);
        const bool byOld = task.qtype == u"改名" || task.qtype == u"删除";
        for (int e = 0; e < (byOld ? olds.size() : news.size()); ++e) {
            if (!lab::doesFileEntry(m_seed, t, e))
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
                done.append(QJsonArray{task.qtitle, e});
        }
    }
    // "交卷": FileTask's grading and its retrying score write.
    const filetask::Grading result = filetask::gradeWorkFolder(test.fileTasks, test.folder);
    log({{u"ev"_s, u"file"_s}, {u"done"_s, done}, {u"graded"_s, result.total}});
    keep(new core::RetryingWrite(filetask::markScoreSql(),
                                 filetask::scoreParams(m_markId, result.total), this),
         u"mSystem"_s, result.total);
}

void Station::sheetEnd(const Test& test)
{
    // The student's work: a task done leaves the workbook as the bank's model has it.
    const QList<sheettask::SheetTask>& tasks = test.sheetTasks;
    QList<bool> done;
    for (int t = 0; t < tasks.size(); ++t) {
        done.append(false);
        if (!lab::doesSheetTask(m_seed, t))
            continue;
        QString error;
        done.last() =
            lab::scoreSheet(tasks.at(t).qtype, true)
                .save(sheettask::workbookPath(test.folder, tasks.at(t).testFileName), &error);
    }
    // "完成交卷": SheetTask's hand-in, kept trying until stored; the console grades it.
    QJsonArray handed;
    for (int t = 0; t < tasks.size(); ++t)
        handed.append(QJsonObject{{u"title"_s, tasks.at(t).qtitle}, {u"done"_s, done.at(t)}});
    log({{u"ev"_s, u"sheet"_s}, {u"tasks"_s, handed}});
    auto* write = new core::RetryingWrite(
        sheettask::handInWrite(sheettask::newHandInToken(), m_markId, m_settings.classroom,
                               sheettask::readStudentWorkbooks(tasks, test.folder)),
        this);
    write->setRetryInterval(5000, 5000); // as SheetTask's result window
    keep(write, u"sheethandin"_s, {});
}

void Station::checkFinished()
{
    if (m_next < m_steps.size() || m_deferred > 0 || !m_sinceLastStep.isValid())
        return;
    bool writing = client::AnswerQueue::instance()->pending() > 0;
    for (const auto& w : std::as_const(m_writes))
        if (w && !w->isStored())
            writing = true;
    if (!writing) {
        log({{u"ev"_s, u"done"_s}});
        QCoreApplication::exit(0);
        return;
    }
    if (m_sinceLastStep.elapsed() > kGiveUpMs)
        fail(u"still not stored: %1 answers"_s.arg(client::AnswerQueue::instance()->pending()));
}

// A heartbeat on the event loop every 50 ms for the whole run; a beat that came late was held
// by whatever the program did meanwhile (a window's thread waiting for the server).
void Station::watchStalls()
{
    m_stallTimer.setTimerType(Qt::PreciseTimer);
    m_stallTimer.setInterval(50);
    m_sinceTick.start();
    QObject::connect(&m_stallTimer, &QTimer::timeout, this, [this] {
        const double late = double(m_sinceTick.nsecsElapsed()) / 1e6 - 50;
        m_sinceTick.restart();
        if (late > m_maxLateMs) {
            m_maxLateMs = late;
            log({{u"ev"_s, u"late"_s}, {u"ms"_s, late}});
        }
        if (late > 200)
            log({{u"ev"_s, u"stall"_s}, {u"ms"_s, late}});
    });
    m_stallTimer.start();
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
    if (!openConnection()) {
        log({{u"ev"_s, u"failed"_s}, {u"why"_s, u"no connection"_s}});
        return 2;
    }
    // A lost connection at the login or the paper's opening is met as a student meets it:
    // the box says so, and the student presses again a little later.
    for (int attempt = 1;; ++attempt) {
        try {
            if (!logIn())
                return 2;
            openPaper();
            break;
        } catch (const core::ConnectionLost& f) {
            if (attempt == 30) {
                log({{u"ev"_s, u"failed"_s}, {u"why"_s, f.text()}});
                return 2;
            }
            log({{u"ev"_s, u"login-again"_s}, {u"why"_s, f.text()}});
            pause(2000);
        } catch (const core::Failure& f) {
            log({{u"ev"_s, u"failed"_s}, {u"why"_s, f.text()}});
            return 2;
        }
    }
    QObject::connect(client::AnswerQueue::instance(), &client::AnswerQueue::pendingChanged, this,
                     [this](int n) {
                         log({{u"ev"_s, u"pending"_s}, {u"n"_s, n}});
                         checkFinished();
                     });
    QObject::connect(client::AnswerQueue::instance(), &client::AnswerQueue::delivered, this,
                     &Station::delivered);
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
                             "[--tests-from-ms MS]\n");
        return 2;
    }
    Station station(dir, value(u"--number"_s).toLongLong(), value(u"--seed"_s, u"1"_s).toUInt(),
                    value(u"--paper-ms"_s, u"60000"_s).toLongLong(),
                    value(u"--tests-from-ms"_s, u"0"_s).toLongLong());
    return station.run();
}
