// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's machine of the simulated lab, and the one who pulls the cables. Sets up the
// exam through the admin command, runs the console's own window (offscreen, on its own
// database connection) to permit the login and begin, starts the stations (which speak only to
// the exam service), stops the database server, kills the service, pulls cables and kills a
// station on schedule, presses "考毕收卷" once while the server is away and once at the end,
// and then checks the database against what every station did. Prints `name: value` figures
// on standard output and ends with 1 when anything was lost or came out wrong.
//
//   lab_conductor --dir RUN_FOLDER --stations N --server HOST --port P --service LIST
//                 [timeline options]
//
// RUN_FOLDER holds the scripts that lab.sh wrote for this run: pg-ctl.sh stop|start,
// service-ctl.sh kill|start|alive, cable.sh pull|plug N and station.sh N FOLDER ARGS (starts
// station N in its own machine; its ends are recorded in FOLDER/exits).
#include "admin/grid.h"
#include "core/classroom.h"
#include "core/database.h"
#include "core/sql.h"
#include "formmain.h"
#include "gui/dialogs.h"
#include "labbank.h"
#include "lablog.h"
#include "stats.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

void note(const QString& text)
{
    std::fprintf(stderr, "lab: %s\n", qPrintable(text));
    std::fflush(stderr);
}

void figure(const char* name, const QString& value)
{
    std::printf("%s: %s\n", name, qPrintable(value));
    std::fflush(stdout);
}

struct Options
{
    QString dir;
    int stations = 60;
    QString server;
    int port = 5432;
    QString service; // the stations' Service= list
    // Where the stations' logs go (in memory), linked from their folders: a station writes a
    // line at every step on its own thread, which a disk busy with the lab's journals and its
    // database would hold now and then, and that would be the lab's doing, not the program's.
    QString logs;

    bool namespaces = true;
    // How many CPUs the server's machine has to itself (lab.sh), or "shared" with everything.
    QString serverCpus = u"shared"_s;
    qint64 paperMs = 60000;
    qint64 outageAtMs = 12000;
    qint64 outageMs = 30000;
    qint64 endPressAtMs = 25000; // while the server is away
    int cables = 5;
    qint64 cableAtMs = 48000;
    qint64 cableMs = 20000;
    int killed = 3; // the station killed and started again; 0 for none
    qint64 killAtMs = 20000;
    qint64 restartAtMs = 45000;
    qint64 serviceKillAtMs = 58000; // the exam service killed (SIGKILL) and started again
    qint64 serviceDownMs = 5000;    // 0: not killed
    // The outage is the server's machine dying, and the end of it the standby's promotion.
    bool failover = false;
    // Lab `lab` of `labs` on one server. Each has its folder in the run's folder (labK) and
    // runs the same timeline from the same moment; the first sets up the database and its
    // pg-ctl.sh is the one that acts, so that the server's faults happen once for all.
    int lab = 1;
    int labs = 1;
};

struct Window
{
    qint64 from = 0, to = 0;
    bool contains(qint64 t) const { return t >= from && t <= to; }
};

struct Box
{
    qint64 t;
    bool pressing;
    gui::Dialogs::Box box;
};

class Conductor : public QObject
{
public:
    explicit Conductor(Options o) : m_o(std::move(o)), m_room(lab::room(m_o.lab)) {}
    int run();

private:
    QString stationDir(int n) const
    {
        return QDir(m_o.dir).filePath(u"st%1"_s.arg(n, 2, 10, QChar(u'0')));
    }
    QString script(const QString& name) const { return QDir(m_o.dir).filePath(name); }
    bool shell(const QStringList& args);
    // Runs a program to its end (two minutes at most); true when it succeeded.
    static bool runProgram(const QString& program, const QStringList& args,
                           QProcess::ProcessChannelMode channels);
    void writeTeacherSettings(const QString& path) const;
    void writeStationSettings(const QString& path, const QString& drive) const;
    quint32 seed(int n) const { return 7919u * quint32(n) + 17u; }
    void startStation(int n);
    void stationEnded(int n, int code, QProcess::ExitStatus status);
    void killStation(int n);
    // The pid of station n's program that started last, from its log.
    qint64 programPid(int n) const;
    void killService();
    void at(qint64 offsetMs, std::function<void()> what);
    void pressEndDuringOutage();
    void watchGrid();
    bool allStationsEnded() const;
    // Waits until labs `from` to `to` of the run have left `marker` in their folders.
    bool waitForLabs(const QString& marker, int from, int to) const;
    void leaveMarker(const QString& marker) const;
    // Waits until every station's login window waits for the teacher.
    bool stationsAtLogin() const;
    // Times (ms since the epoch) one lab passes to the others through a file in its folder.
    void writeTimes(const QString& name, const QList<qint64>& times) const;
    static QList<qint64> readTimes(const QString& path);
    int check();

    Options m_o;
    lab::Room m_room;
    std::unique_ptr<console::FormMain> m_console;
    std::map<int, QProcess*> m_processes;
    std::map<int, int> m_exits; // station -> exit code of its last process, -signal
    struct Crash
    {
        int station = 0;
        int signal = 0;
        QString core; // the core dump kept, or empty
    };
    QList<Crash> m_crashes; // each one its student started the program again after
    bool m_ending = false;  // the stations still running are stopped, not restarted
    qint64 m_t0 = 0;
    Window m_outage;
    std::map<int, Window> m_cables;
    Window m_kill;
    Window m_serviceOutage;
    bool m_serviceDone = false;
    QList<Box> m_boxes;
    bool m_pressing = false;
    qint64 m_gridBack = 0;
    QString m_pressDuringOutage;
    bool m_pressDuringOutageClean = false;
    bool m_outageDone = false;
    bool m_cablesDone = false;
};

bool Conductor::shell(const QStringList& args)
{
    return runProgram(u"sh"_s, args, QProcess::ForwardedErrorChannel);
}

bool Conductor::runProgram(const QString& program, const QStringList& args,
                           QProcess::ProcessChannelMode channels)
{
    QProcess p;
    p.setProcessChannelMode(channels);
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The console's: the database with the owner's login.
void Conductor::writeTeacherSettings(const QString& path) const
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(u"[Server]\nDriver=postgres\nDataServer=%1\nPort=%2\nDatabase=newtest\nUser=postgres\n"
            u"Password=\nclassroom=%3\n"_s.arg(m_o.server)
                .arg(m_o.port)
                .arg(m_room.classroom)
                .toUtf8());
}

// A station's: the services and its classroom, no database and no login.
void Conductor::writeStationSettings(const QString& path, const QString& drive) const
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(u"[Server]\nService=%1\nclassroom=%2\n\n[Drives]\nd=%3\n"_s
                .arg(m_o.service, m_room.classroom, drive)
                .toUtf8());
}

QString signalName(int signal)
{
    const char* name = sigabbrev_np(signal);
    return name ? u"SIG"_s + QString::fromLatin1(name) : u"signal %1"_s.arg(signal);
}

void Conductor::startStation(int n)
{
    const QString dir = stationDir(n);
    auto* p = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TANDREL_INI"_s, QDir(dir).filePath(u"tandrel.ini"_s));
    env.remove(u"QT_QPA_PLATFORM"_s);
    p->setProcessEnvironment(env);
    p->setStandardOutputFile(QDir(dir).filePath(u"station.out"_s), QIODevice::Append);
    p->setStandardErrorFile(QDir(dir).filePath(u"station.out"_s), QIODevice::Append);
    QStringList args = {script(u"station.sh"_s),
                        QString::number(n),
                        dir,
                        u"--number"_s,
                        QString::number(n),
                        u"--seed"_s,
                        QString::number(seed(n)),
                        u"--paper-ms"_s,
                        QString::number(m_o.paperMs)};
    if (n == m_o.killed) // its other tests come after its restart
        args << u"--tests-from-ms"_s << QString::number(m_o.paperMs * 3 / 4);
    // The students arrive within a few seconds of each other once the login opens; one whose
    // station was started again is there already.
    if (!m_processes.contains(n))
        args << u"--arrive-ms"_s << QString::number(qint64(n - 1) * 3000 / m_o.stations);
    m_processes[n] = p;
    QObject::connect(p, &QProcess::finished, this, [this, n, p](int code, QProcess::ExitStatus st) {
        if (m_processes[n] == p)
            stationEnded(n, code, st);
    });
    p->start(u"sh"_s, args);
}

// The wrapper ends as its program did: 128 + the signal that ended it, and its line in the
// station's exits names the core dump it kept.
void Conductor::stationEnded(int n, int code, QProcess::ExitStatus st)
{
    const int signal = st == QProcess::CrashExit ? code : code > 128 ? code - 128 : 0;
    m_exits[n] = signal ? -signal : code;
    if (signal == 0 || m_ending) // at the end the conductor stops what still runs
        return;
    // The wrapper's line names the core dump it kept, when it is this program's line.
    Crash crash{n, signal, {}};
    QFile exits(QDir(stationDir(n)).filePath(u"exits"_s));
    if (exits.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> last = exits.readAll().trimmed().split('\n').last().split(' ');
        if (last.size() >= 3 && last.at(0).toLongLong() == programPid(n))
            crash.core = QString::fromLocal8Bit(last.at(2));
    }
    m_crashes.append(crash);
    const QString what =
        u"station %1 crashed (%2%3)"_s.arg(n)
            .arg(signalName(signal))
            .arg(crash.core.isEmpty() ? u", no core dump"_s : u", core dump "_s + crash.core);
    // A program that crashes is started again by its student, and must lose nothing. The
    // crash is counted and told: it is a fault of ours, not of the lab.
    const auto crashes = std::count_if(m_crashes.cbegin(), m_crashes.cend(),
                                       [n](const Crash& c) { return c.station == n; });
    if (crashes > 3) {
        note(what);
        return;
    }
    note(what + u": started again"_s);
    m_exits.erase(n);
    QTimer::singleShot(1000, this, [this, n] { startStation(n); });
}

qint64 Conductor::programPid(int n) const
{
    qint64 pid = 0;
    for (const QJsonObject& o : lab::readLog(QDir(stationDir(n)).filePath(u"events.log"_s)))
        if (o.value(u"ev"_s).toString() == u"start")
            pid = qint64(o.value(u"pid"_s).toDouble());
    return pid;
}

// The station's program dies (SIGKILL) as if the machine lost its power; its wrapper records
// it. Only the program: its wrapper's end is not taken for a crash.
void Conductor::killStation(int n)
{
    const qint64 pid = programPid(n);
    QProcess* p = m_processes[n];
    m_processes[n] = nullptr;
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
    if (p) {
        if (pid <= 0)
            p->kill();
        p->waitForFinished(10000);
    }
    m_exits.erase(n);
}

// The service killed (SIGKILL) and started again after a while. With several labs the first
// acts, and the others learn when from its folder.
void Conductor::killService()
{
    const QDir run = QFileInfo(m_o.dir).dir();
    if (m_o.lab > 1) {
        auto* poll = new QTimer(this);
        poll->setInterval(50);
        QObject::connect(poll, &QTimer::timeout, this, [this, poll, run] {
            const QList<qint64> t = readTimes(run.filePath(u"lab1/service-outage"_s));
            if (t.size() != 2)
                return;
            poll->stop();
            m_serviceOutage = {t.at(0), t.at(1)};
            m_serviceDone = true;
        });
        poll->start();
        return;
    }
    note(u"killing the exam service"_s);
    m_serviceOutage.from = now();
    if (!shell({script(u"service-ctl.sh"_s), u"kill"_s}))
        note(u"the service could not be killed"_s);
    QTimer::singleShot(int(m_o.serviceDownMs), this, [this] {
        note(u"starting the exam service again"_s);
        if (!shell({script(u"service-ctl.sh"_s), u"start"_s}))
            note(u"the service did not start"_s);
        m_serviceOutage.to = now();
        m_serviceDone = true;
        if (m_o.labs > 1)
            writeTimes(u"service-outage"_s, {m_serviceOutage.from, m_serviceOutage.to});
    });
}

void Conductor::at(qint64 offsetMs, std::function<void()> what)
{
    QTimer::singleShot(int(std::max<qint64>(0, m_t0 + offsetMs - now())), this, std::move(what));
}

bool Conductor::waitForLabs(const QString& marker, int from, int to) const
{
    const QDir run = QFileInfo(m_o.dir).dir();
    const qint64 deadline = now() + 600000;
    while (now() < deadline) {
        int there = 0;
        for (int k = from; k <= to; ++k)
            there += QFile::exists(run.filePath(u"lab%1/%2"_s.arg(k).arg(marker)));
        if (there == to - from + 1)
            return true;
        QEventLoop pause;
        QTimer::singleShot(20, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return false;
}

bool Conductor::stationsAtLogin() const
{
    const qint64 deadline = now() + 180000;
    std::set<int> waiting;
    for (int n = 1; n <= m_o.stations; ++n)
        waiting.insert(n);
    while (now() < deadline) {
        for (auto it = waiting.begin(); it != waiting.end();) {
            const auto log = lab::readLog(QDir(stationDir(*it)).filePath(u"events.log"_s));
            const bool there = std::any_of(log.cbegin(), log.cend(), [](const QJsonObject& o) {
                return o.value(u"ev"_s).toString() == u"at-login";
            });
            it = there ? waiting.erase(it) : std::next(it);
        }
        if (waiting.empty())
            return true;
        QEventLoop pause;
        QTimer::singleShot(200, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return false;
}

void Conductor::leaveMarker(const QString& marker) const
{
    QFile f(QDir(m_o.dir).filePath(marker));
    f.open(QIODevice::WriteOnly);
}

void Conductor::writeTimes(const QString& name, const QList<qint64>& times) const
{
    QByteArray text;
    for (const qint64 t : times)
        text += QByteArray::number(t) + ' ';
    // Whole or not at all: the others poll for it.
    QSaveFile f(QDir(m_o.dir).filePath(name));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(text.trimmed());
        f.commit();
    }
}

QList<qint64> Conductor::readTimes(const QString& path)
{
    QFile f(path);
    QList<qint64> times;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& t : f.readAll().split(' '))
            times.append(t.toLongLong());
    return times;
}

bool Conductor::allStationsEnded() const
{
    for (int n = 1; n <= m_o.stations; ++n)
        if (!m_exits.count(n))
            return false;
    return true;
}

// "考毕收卷" while the server is away must fail and leave the exam as it was.
void Conductor::pressEndDuringOutage()
{
    const qsizetype before = m_boxes.size();
    m_pressing = true;
    m_console->BitBtnEndExam->click();
    m_pressing = false;
    const bool boxShown = m_boxes.size() > before;
    const bool stillOpen = m_console->BitBtnEndExam->isEnabled() &&
                           !m_console->BitBtnprepare->isEnabled() &&
                           m_console->TimerShow->isActive();
    m_pressDuringOutageClean = boxShown && stillOpen;
    m_pressDuringOutage = m_pressDuringOutageClean ? u"refused with one box, exam still open"_s
                          : !boxShown              ? u"no box shown"_s
                                                   : u"the console left the exam's state"_s;
    note(u"考毕收卷 while the server is away: %1"_s.arg(m_pressDuringOutage));
}

// The grid shows the class again by itself once the server is back.
void Conductor::watchGrid()
{
    auto* poll = new QTimer(this);
    poll->setInterval(200);
    QObject::connect(poll, &QTimer::timeout, this, [this, poll] {
        if (m_console->gridRows().size() == m_o.stations &&
            !m_console->gridRows().first().text(u"loginIP"_s).isEmpty()) {
            m_gridBack = now();
            poll->stop();
        }
    });
    poll->start();
}

int Conductor::run()
{
    QDir().mkpath(m_o.dir);
    const QString banks = QDir(m_o.dir).filePath(u"banks"_s);
    QDir().mkpath(banks);
    const QString teacherIni = QDir(m_o.dir).filePath(u"teacher.ini"_s);
    writeTeacherSettings(teacherIni);
    QString error;
    const bool first = m_o.lab == 1;
    // The other labs come once the first has made the tables and imported the banks.
    if (!first && !waitForLabs(u"set-up"_s, 1, 1)) {
        note(u"the first lab did not set up the database"_s);
        return 2;
    }
    if (!lab::setUpExam(teacherIni, banks, m_o.stations, m_room, first, &error)) {
        note(u"setting up the exam failed: %1"_s.arg(error));
        return 2;
    }
    if (first)
        leaveMarker(u"set-up"_s);
    for (int n = 1; n <= m_o.stations; ++n) {
        QDir().mkpath(QDir(stationDir(n)).filePath(u"drive-d"_s));
        if (!m_o.logs.isEmpty()) {
            QDir().mkpath(m_o.logs);
            const QString log = QDir(m_o.logs).filePath(u"st%1.log"_s.arg(n, 2, 10, QChar(u'0')));
            QFile(log).open(QIODevice::WriteOnly | QIODevice::Truncate);
            QFile::link(log, QDir(stationDir(n)).filePath(u"events.log"_s));
        }
        writeStationSettings(QDir(stationDir(n)).filePath(u"tandrel.ini"_s),
                             QDir(stationDir(n)).filePath(u"drive-d"_s));
    }

    // The students' machines are on, the client at its login window, before the teacher opens
    // the login: their programs' start is no part of the exam. Here they share the machine's
    // CPUs, so they start 50 ms apart.
    for (int n = 1; n <= m_o.stations; ++n)
        QTimer::singleShot(int(qint64(n - 1) * 50), this, [this, n] { startStation(n); });
    if (!stationsAtLogin()) {
        note(u"the stations did not reach their login window"_s);
        return 2;
    }

    // The console, as the teacher starts it.
    qputenv("TANDREL_INI", teacherIni.toUtf8());
    gui::Dialogs::setHandler([this](const gui::Dialogs::Box& b) {
        m_boxes.append({now(), m_pressing, b});
        note(u"console box: %1"_s.arg(b.text.simplified()));
        return b.kind == gui::Dialogs::Kind::Confirm ? QMessageBox::No : QMessageBox::Ok;
    });
    m_console = std::make_unique<console::FormMain>();
    m_console->show();
    if (m_console->connectionFailed()) {
        note(u"the console could not connect"_s);
        return 2;
    }
    m_console->session.CurExam = lab::kExam;
    m_console->session.CurLilunSet = lab::kTheorySet;
    m_console->session.CurGrade = lab::kGrade;
    m_console->session.CurClass = m_room.klass;
    m_console->BitBtnprepare->click(); // "允许登陆"
    m_console->BitBtnBegin->click();   // "开始考试"
    if (!m_console->BitBtnEndExam->isEnabled() || !m_boxes.isEmpty()) {
        note(u"the console did not open the exam"_s);
        return 2;
    }

    // Every lab's exam begins at the same moment.
    leaveMarker(u"ready"_s);
    if (m_o.labs > 1 && !waitForLabs(u"ready"_s, 1, m_o.labs)) {
        note(u"the other labs did not open their exams"_s);
        return 2;
    }

    m_t0 = now();

    // The server restart, or the server's machine dying and its standby taking over. With
    // several labs the first acts on the server, and the others follow what it did.
    at(m_o.outageAtMs, [this] {
        const QDir run = QFileInfo(m_o.dir).dir();
        if (m_o.lab == 1) {
            note(m_o.failover ? u"the database server's machine dies"_s
                              : u"stopping the database server"_s);
            // The other consoles may meet the server going away while this one waits for
            // the stop to end: their outage begins as it begins.
            if (m_o.labs > 1)
                writeTimes(u"outage-began"_s, {now()});
            if (!shell({script(u"pg-ctl.sh"_s), m_o.failover ? u"kill"_s : u"stop"_s}))
                note(u"the server did not stop"_s);
            m_outage.from = now();
        } else {
            if (!waitForLabs(u"outage-began"_s, 1, 1))
                note(u"the first lab did not stop the server"_s);
            m_outage.from = readTimes(run.filePath(u"lab1/outage-began"_s)).value(0, now());
        }
        // The grid's timer refreshes every ten seconds; a short outage gets refreshes of its
        // own, so that several of them meet the server away before "考毕收卷" is pressed.
        for (int k = 5; k <= 6; ++k)
            QTimer::singleShot(1000 * k, this, [this] { m_console->RefreshGrid(); });
        QTimer::singleShot(int(m_o.endPressAtMs - m_o.outageAtMs), this,
                           [this] { pressEndDuringOutage(); });
        const auto over = [this] {
            m_outageDone = true;
            watchGrid();
        };
        if (m_o.lab > 1) {
            auto* poll = new QTimer(this);
            poll->setInterval(50);
            QObject::connect(poll, &QTimer::timeout, this, [this, poll, run, over] {
                const QList<qint64> t = readTimes(run.filePath(u"lab1/outage"_s));
                if (t.size() != 2)
                    return;
                poll->stop();
                m_outage.to = t.at(1);
                over();
            });
            poll->start();
            return;
        }
        QTimer::singleShot(int(m_o.outageMs), this, [this, over] {
            note(m_o.failover ? u"promoting the standby"_s : u"starting the database server"_s);
            if (!shell({script(u"pg-ctl.sh"_s), m_o.failover ? u"promote"_s : u"start"_s}))
                note(u"the server did not start"_s);
            m_outage.to = now();
            if (m_o.labs > 1)
                writeTimes(u"outage"_s, {m_outage.from, m_outage.to});
            over();
        });
    });

    // The station killed mid-paper, while answers wait in its journal for the server, and
    // started again.
    if (m_o.killed > 0 && m_o.killed <= m_o.stations) {
        at(m_o.killAtMs, [this] {
            auto* poll = new QTimer(this);
            poll->setInterval(100);
            QObject::connect(poll, &QTimer::timeout, this, [this, poll] {
                int waiting = 0;
                for (const QJsonObject& o :
                     lab::readLog(QDir(stationDir(m_o.killed)).filePath(u"events.log"_s)))
                    if (o.value(u"ev"_s).toString() == u"pending")
                        waiting = o.value(u"n"_s).toInt();
                if (waiting == 0 && !m_outageDone)
                    return;
                poll->stop();
                note(u"killing station %1 (%2 answers waiting)"_s.arg(m_o.killed).arg(waiting));
                m_kill.from = now();
                killStation(m_o.killed);
            });
            poll->start();
        });
        at(m_o.restartAtMs, [this] {
            note(u"starting station %1 again"_s.arg(m_o.killed));
            m_kill.to = now();
            startStation(m_o.killed);
        });
    }

    // The exam service killed while the stations write, and started again.
    if (m_o.serviceDownMs > 0)
        at(m_o.serviceKillAtMs, [this] { killService(); });
    else
        m_serviceDone = true;

    // Pulled cables, on stations other than the killed one.
    if (m_o.cables > 0 && m_o.namespaces) {
        at(m_o.cableAtMs, [this] {
            for (int k = 0, n = m_o.stations; k < m_o.cables && n > 0; --n) {
                if (n == m_o.killed)
                    continue;
                shell({script(u"cable.sh"_s), u"pull"_s, QString::number(n)});
                m_cables[n].from = now();
                ++k;
            }
            note(u"pulled %1 cables"_s.arg(m_cables.size()));
            QTimer::singleShot(int(m_o.cableMs), this, [this] {
                for (auto& [n, w] : m_cables) {
                    shell({script(u"cable.sh"_s), u"plug"_s, QString::number(n)});
                    w.to = now();
                }
                m_cablesDone = true;
                note(u"cables back"_s);
            });
        });
    } else {
        m_cablesDone = true;
    }

    // Until every station is through, and at most a few minutes more.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(500);
    const qint64 deadline = m_t0 + m_o.paperMs + m_o.outageMs + 300000;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const bool faultsOver =
            m_outageDone && m_cablesDone && m_serviceDone && (m_o.killed <= 0 || m_kill.to > 0);
        if ((faultsOver && allStationsEnded() && m_gridBack > 0) || now() > deadline)
            loop.quit();
    });
    poll.start();
    loop.exec();
    m_ending = true;
    for (auto& [n, p] : m_processes) {
        if (p && p->state() != QProcess::NotRunning) {
            note(u"station %1 still running: stopped"_s.arg(n));
            p->kill();
            p->waitForFinished(5000);
        }
    }
    return check();
}

std::array<QVariant, 4> fromJson(const QJsonArray& a)
{
    std::array<QVariant, 4> v;
    for (int i = 0; i < 4 && i < a.size(); ++i)
        if (!a.at(i).isNull())
            v[i] = a.at(i).toString();
    return v;
}

bool sameAnswer(const std::array<QVariant, 4>& a, const std::array<QVariant, 4>& b)
{
    for (int i = 0; i < 4; ++i) {
        if (a[i].isNull() != b[i].isNull())
            return false;
        if (!a[i].isNull() && a[i].toString() != b[i].toString())
            return false;
    }
    return true;
}

QString seconds(double ms)
{
    return QString::number(ms / 1000.0, 'f', 1);
}

int Conductor::check()
{
    bool failed = false;
    const auto problem = [&failed](const QString& what) {
        failed = true;
        note(u"FAILED: %1"_s.arg(what));
    };

    // A service that died without being killed.
    QStringList serviceDied;
    {
        QProcess alive;
        alive.start(u"sh"_s, {script(u"service-ctl.sh"_s), u"alive"_s});
        if (alive.waitForFinished(30000) && alive.exitCode() != 0)
            serviceDied = QString::fromLocal8Bit(alive.readAllStandardOutput())
                              .split(u'\n', Qt::SkipEmptyParts);
    }

    // The exam is still open until the teacher ends it: the press during the outage left it.
    core::Statement room(core::classroomSql());
    core::Statement unscored(
        u"select count(*) as n from mark m, students s where m.sid=s.sid and s.sClass=:c "
        u"and m.ExamName=:e and m.mLiLun is not null"_s);
    try {
        const core::Record r = core::readClassroom(room, m_room.classroom);
        if (r.text(u"nowClass"_s) != m_room.klass || r.text(u"begintest"_s).isEmpty())
            problem(u"the lab was closed before the last 考毕收卷"_s);
        if (unscored.select({{u"c"_s, m_room.klass}, {u"e"_s, lab::kExam}}).first().text(u"n"_s) !=
            u"0")
            problem(u"theory scores were written before the last 考毕收卷"_s);
    } catch (const core::Failure& f) {
        problem(f.text());
    }
    // "考毕收卷" with the server back.
    const qsizetype boxesBefore = m_boxes.size();
    m_pressing = true;
    m_console->BitBtnEndExam->click();
    m_pressing = false;
    const bool endedClean = m_boxes.size() == boxesBefore &&
                            !m_console->BitBtnEndExam->isEnabled() &&
                            m_console->BitBtnprepare->isEnabled();
    QString endAfter = endedClean ? u"exam ended and graded"_s : u"FAILED"_s;
    if (!endedClean)
        problem(u"考毕收卷 after the outage did not end the exam"_s);
    // The console grades the students its grid shows: those must be the lab's students.
    try {
        const qsizetype toGrade =
            admin::studentsToGrade(admin::GridReader().read(lab::kGrade, m_room.klass, lab::kExam))
                .size();
        if (toGrade != m_o.stations)
            problem(u"the console's grid gave %1 students to grade, not %2"_s.arg(toGrade).arg(
                m_o.stations));
    } catch (const core::Failure& f) {
        problem(f.text());
    }

    // The console grades the spreadsheet hand-ins by itself as they arrive; the last ones may
    // still be in hand.
    core::Statement ungraded(u"select count(*) as n from sheethandin where gradedAt is null"_s);
    const qint64 gradingFrom = now();
    int sheetsUngraded = -1;
    while (true) {
        try {
            sheetsUngraded = ungraded.select().first().text(u"n"_s).toInt();
        } catch (const core::Failure&) {
        }
        if (sheetsUngraded == 0 || now() - gradingFrom > 120000)
            break;
        QEventLoop pause;
        QTimer::singleShot(200, &pause, &QEventLoop::quit);
        pause.exec();
    }
    if (sheetsUngraded != 0)
        problem(u"the console left %1 spreadsheet hand-ins ungraded"_s.arg(sheetsUngraded));
    const qint64 sheetsGradedAfter = now() - gradingFrom;

    // What every station did, against the database.
    core::Statement answersOf(
        u"select e.Eid, q.title, e.studentAnswer, e.studentAnswer2, e.studentAnswer3, "
        u"e.studentAnswer4 from exam e, questions q where e.qid=q.qid and e.sID=:sid and "
        u"e.ExamName=:e"_s);
    core::Statement markOf(u"select * from mark where sid=:sid and ExamName=:e"_s);
    core::Statement recordsOf(u"select t.qtitle, x.stuanswer from excelanswer x, sheettask t "
                              u"where x.qid=t.qid and x.sid=:sid"_s);
    int answersWritten = 0, answersLost = 0, scoresLost = 0, wrongScores = 0, stationsFailed = 0;
    int answersWaited = 0, scoresWaited = 0, inJournalAtCrash = 0;
    struct Write
    {
        qint64 from, t;
        double ms;
        double journalMs; // of it, until the answer was on the disk and sent
    };
    std::vector<Write> writes;
    double longestStall = 0, uiLateMs = 0, uiHeldMs = 0, failoverMs = 0;
    QString longestWhere;
    // From the end of a fault until the last answer that waited for it is stored: the
    // database's return (or the standby's promotion) and the service's.
    struct Recovery
    {
        const Window* fault;
        double ms = 0;
        bool unfinished = false;
    };
    Recovery dbRecovery{&m_outage}, serviceRecovery{&m_serviceOutage};
    for (int n = 1; n <= m_o.stations; ++n) {
        const QList<QJsonObject> log = lab::readLog(QDir(stationDir(n)).filePath(u"events.log"_s));
        QString sid;
        QHash<QString, std::array<QVariant, 4>> last; // by eid
        std::map<QString, QVariant> scores;           // column -> value asked to store
        QJsonArray fileDone, sheetTasks;
        bool fileTaken = false, sheetTaken = false;
        int sheetResult = -1; // the total SheetTask's result window showed
        bool done = false;
        std::vector<std::tuple<qint64, int, QString>> clicks; // answers: time, step, eid
        std::vector<std::pair<qint64, int>> stored;           // answers stored: time, step
        std::vector<Write> stationWrites;
        std::set<QString> waitedColumns;
        qint64 storedAgain = 0; // the first answer stored after the outage began
        for (const QJsonObject& o : log) {
            const QString ev = o.value(u"ev"_s).toString();
            const qint64 t = qint64(o.value(u"t"_s).toDouble());
            if (ev == u"login")
                sid = o.value(u"sid"_s).toString();
            else if (ev == u"answer") {
                ++answersWritten;
                clicks.emplace_back(t, o.value(u"step"_s).toInt(), o.value(u"eid"_s).toString());
                last[o.value(u"eid"_s).toString()] = fromJson(o.value(u"values"_s).toArray());
            } else if (ev == u"paper" && o.value(u"resumeAt"_s).toInt() > 0) {
                // Started again, the paper must show every answer the student had given.
                if (const int missing = o.value(u"mismatches"_s).toInt()) {
                    answersLost += missing;
                    note(u"station %1: %2 answers missing from the paper after its restart"_s.arg(n)
                             .arg(missing));
                }
            } else if (ev == u"waiting") {
                waitedColumns.insert(o.value(u"col"_s).toString());
            } else if (ev == u"wrote") {
                stored.emplace_back(t, o.value(u"step"_s).toInt());
                if (o.value(u"waiting"_s).toInt() > 0)
                    ++answersWaited;
                if (storedAgain == 0 && m_outage.from > 0 && t > m_outage.from)
                    storedAgain = t;
                // From the click to the answer stored: any overlap with a fault counts.
                const qint64 from = qint64(o.value(u"from"_s).toDouble(double(t)));
                const auto during = [from, t](qint64 a, qint64 b) {
                    return a > 0 && from <= b + 5000 && t >= a;
                };
                const bool faulted =
                    (m_cables.count(n) && during(m_cables[n].from, m_cables[n].to)) ||
                    (n == m_o.killed && during(m_kill.from, m_kill.to));
                // The server's and the service's faults last, for a station, until what
                // waited for them is stored; known once its log has been read.
                if (!faulted)
                    stationWrites.push_back({from, t, o.value(u"us"_s).toDouble() / 1000.0,
                                             o.value(u"journalUs"_s).toDouble() / 1000.0});
            } else if (ev == u"score") {
                scores[o.value(u"col"_s).toString()] = o.value(u"value"_s).toVariant();
            } else if (ev == u"file") {
                fileTaken = true;
                fileDone = o.value(u"done"_s).toArray();
            } else if (ev == u"sheet") {
                sheetTaken = true;
                sheetTasks = o.value(u"tasks"_s).toArray();
            } else if (ev == u"sheet-result") {
                sheetResult = o.value(u"total"_s).toInt();
            } else if (ev == u"refused") {
                ++answersLost;
                note(u"station %1: the service refused an answer to %2: %3"_s.arg(n).arg(
                    o.value(u"eid"_s).toString(), o.value(u"why"_s).toString()));
            } else if (ev == u"pending" && n == m_o.killed) {
                if (t < m_kill.from)
                    inJournalAtCrash = o.value(u"n"_s).toInt();
            } else if ((ev == u"late" || ev == u"held" || ev == u"stall") && t < m_t0) {
                // Before the exam: the stations' programs starting together on this machine.
            } else if (ev == u"late") {
                uiLateMs = std::max(uiLateMs, o.value(u"ms"_s).toDouble());
            } else if (ev == u"held") {
                uiHeldMs = std::max(uiHeldMs, o.value(u"ms"_s).toDouble());
            } else if (ev == u"stall") {
                const double ms = o.value(u"ms"_s).toDouble();
                if (ms > longestStall) {
                    longestStall = ms;
                    longestWhere = u"station %1 at %2 s"_s.arg(n).arg(seconds(double(t - m_t0)));
                }
            } else if (ev == u"done") {
                done = true;
            }
        }
        scoresWaited += int(waitedColumns.size());
        if (n != m_o.killed && storedAgain > 0)
            failoverMs = std::max(failoverMs, double(storedAgain - m_outage.from));
        for (Recovery* r : {&dbRecovery, &serviceRecovery}) {
            if (r->fault->to == 0)
                continue;
            // What waited for the fault's end: each question whose latest answer before the
            // return was not stored yet. It is recovered when an answer to it is stored after
            // the return; answers the student gives meanwhile are not part of it.
            const qint64 to = r->fault->to;
            std::map<QString, int> latest; // by eid: its last step before the return
            std::map<int, QString> eidOf;  // by step
            for (const auto& [t, step, eid] : clicks) {
                eidOf[step] = eid;
                if (t <= to)
                    latest[eid] = step;
            }
            std::set<int> storedBefore;
            for (const auto& [t, step] : stored)
                if (t <= to)
                    storedBefore.insert(step);
            std::map<QString, qint64> waitingEids; // by eid: when stored after the return
            for (const auto& [eid, step] : latest)
                if (!storedBefore.count(step))
                    waitingEids[eid] = 0;
            for (const auto& [t, step] : stored) {
                const auto it =
                    eidOf.count(step) ? waitingEids.find(eidOf[step]) : waitingEids.end();
                if (t > to && it != waitingEids.end() && it->second == 0)
                    it->second = t;
            }
            const int atReturn = n == m_o.killed ? 0 : int(waitingEids.size());
            qint64 drained = 0;
            for (const auto& [eid, t] : waitingEids) {
                if (t == 0) {
                    drained = 0;
                    break;
                }
                drained = std::max(drained, t);
            }
            // A station whose cable was out meanwhile waited for its cable, not for this.
            const bool cableOut = m_cables.count(n) && drained > 0 && m_cables[n].from <= drained &&
                                  m_cables[n].to >= r->fault->from;
            if (atReturn > 0 && drained == 0)
                r->unfinished = true;
            else if (atReturn > 0 && !cableOut)
                r->ms = std::max(r->ms, double(drained - r->fault->to));
            const qint64 over = std::max(r->fault->to + 5000, drained);
            std::erase_if(stationWrites,
                          [&](const Write& w) { return w.from <= over && w.t >= r->fault->from; });
        }
        writes.insert(writes.end(), stationWrites.begin(), stationWrites.end());
        if (!done || m_exits[n] != 0) {
            ++stationsFailed;
            problem(u"station %1 did not finish (exit %2)"_s.arg(n).arg(m_exits[n]));
        }
        if (sid.isEmpty())
            continue;
        try {
            // Answers: the database holds each question's last answer.
            QHash<QString, std::array<QVariant, 4>> byTitle;
            for (const core::Record& r :
                 answersOf.select({{u"sid"_s, sid.toLongLong()}, {u"e"_s, lab::kExam}})) {
                std::array<QVariant, 4> stored;
                const QString cols[4] = {u"studentAnswer"_s, u"studentAnswer2"_s,
                                         u"studentAnswer3"_s, u"studentAnswer4"_s};
                for (int i = 0; i < 4; ++i)
                    if (!r.isNull(cols[i]))
                        stored[i] = r.text(cols[i]);
                const QString eid = r.text(u"Eid"_s);
                if (last.contains(eid)) {
                    byTitle.insert(r.text(u"title"_s), last.value(eid));
                    if (!sameAnswer(last.value(eid), stored)) {
                        ++answersLost;
                        note(u"station %1: question %2 holds %3, the student's last answer was %4"_s
                                 .arg(n)
                                 .arg(eid, stored[0].toString(), last.value(eid)[0].toString()));
                    }
                }
            }
            // Scores: each one a station stored is there, and each is what the rules give.
            const core::Rows mark =
                markOf.select({{u"sid"_s, sid.toLongLong()}, {u"e"_s, lab::kExam}});
            const core::Record m = mark.value(0);
            for (const auto& [column, value] : scores) {
                if (m.isNull(column) || m.value(column).toDouble() != value.toDouble()) {
                    ++scoresLost;
                    note(u"station %1: %2 is \"%3\", the station stored %4"_s.arg(n).arg(
                        column, m.text(column), value.toString()));
                }
            }
            const int theory = lab::theoryScore(byTitle);
            if (m.isNull(u"mLiLun"_s) || m.value(u"mLiLun"_s).toDouble() != theory) {
                ++wrongScores;
                note(u"station %1: mLiLun %2, recomputed %3"_s.arg(n)
                         .arg(m.text(u"mLiLun"_s))
                         .arg(theory));
            }
            if (fileTaken) {
                int expected = 0;
                for (const QJsonValue& d : std::as_const(fileDone)) {
                    const QString title = d.toArray().at(0).toString();
                    for (const lab::FileTaskDef& t : lab::fileBank()) {
                        if (t.title != title)
                            continue;
                        const bool byOld = t.kind == u"改名" || t.kind == u"删除";
                        const int count = int((byOld ? t.olds : t.news).split(u'|').size());
                        expected += t.score / count;
                    }
                }
                if (m.isNull(u"mSystem"_s) || m.value(u"mSystem"_s).toDouble() != expected) {
                    ++wrongScores;
                    note(u"station %1: mSystem %2, recomputed %3"_s.arg(n)
                             .arg(m.text(u"mSystem"_s))
                             .arg(expected));
                }
            }
            if (sheetTaken) {
                int expected = 0;
                QHash<QString, bool> passed;
                for (const QJsonValue& v : std::as_const(sheetTasks)) {
                    const QJsonObject task = v.toObject();
                    const bool doneTask = task.value(u"done"_s).toBool();
                    passed.insert(task.value(u"title"_s).toString(), doneTask);
                    for (const lab::SheetTaskDef& t : lab::sheetBank())
                        if (doneTask && t.title == task.value(u"title"_s).toString())
                            expected += t.score;
                }
                if (m.isNull(u"mExcel"_s) || m.value(u"mExcel"_s).toDouble() != expected) {
                    ++wrongScores;
                    note(u"station %1: mExcel %2, recomputed %3"_s.arg(n)
                             .arg(m.text(u"mExcel"_s))
                             .arg(expected));
                }
                // What the student was shown came from the same grading.
                if (sheetResult >= 0 && sheetResult != expected) {
                    ++wrongScores;
                    note(u"station %1: its hand-in's result showed %2, recomputed %3"_s.arg(n)
                             .arg(sheetResult)
                             .arg(expected));
                }
                // One record per task, passed exactly when the task was done.
                const core::Rows records = recordsOf.select({{u"sid"_s, sid.toLongLong()}});
                int right = 0;
                for (const core::Record& r : records) {
                    const QString title = r.text(u"qtitle"_s);
                    const QVariant s = r.value(u"stuanswer"_s);
                    const bool ok = s.typeId() == QMetaType::Bool ? s.toBool() : s.toInt() != 0;
                    if (passed.contains(title) && passed.value(title) == ok)
                        ++right;
                }
                if (records.size() != lab::sheetBank().size() || right != records.size()) {
                    ++scoresLost;
                    note(u"station %1: %2 spreadsheet records, %3 as graded"_s.arg(n)
                             .arg(records.size())
                             .arg(right));
                }
            }
        } catch (const core::Failure& f) {
            problem(f.text());
        }
    }

    // A fault of the server or the service lasts until every station has stored what waited
    // for it (a failover: until they all store again, beyond the promotion): meanwhile the
    // service works off what the whole lab kept.
    const auto lasting = [](const Recovery& r, qint64 atLeast) {
        return std::max(atLeast, r.fault->to + qint64(r.ms)) + 5000;
    };
    const qint64 outageEnd =
        lasting(dbRecovery, m_o.failover ? m_outage.from + qint64(failoverMs) : m_outage.to);
    const qint64 serviceEnd = lasting(serviceRecovery, m_serviceOutage.to);
    std::vector<double> writeMs;
    // Each counted write, for the figures of all labs together (lab.sh) and for a look: its
    // time, the part until it was sent, and when it was clicked.
    QFile all(QDir(m_o.dir).filePath(u"answer-write.ms"_s));
    all.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (const Write& w : writes) {
        if ((m_outage.from > 0 && w.from <= outageEnd && w.t >= m_outage.from) ||
            (m_serviceOutage.from > 0 && w.from <= serviceEnd && w.t >= m_serviceOutage.from))
            continue;
        writeMs.push_back(w.ms);
        all.write(QByteArray::number(w.ms, 'f', 3) + ' ' + QByteArray::number(w.journalMs, 'f', 3) +
                  ' ' + QByteArray::number(w.from - m_t0) + '\n');
    }
    all.close();

    int outageBoxes = 0;
    for (const Box& b : std::as_const(m_boxes))
        if (!b.pressing && b.t >= m_outage.from && (m_gridBack == 0 || b.t <= m_gridBack))
            ++outageBoxes;

    figure("lab.network", m_o.namespaces ? u"namespaces"_s : u"loopback (no pulled cables)"_s);
    figure("lab.server-cpus", m_o.serverCpus);
    figure("lab.stations", QString::number(m_o.stations));
    figure("lab.answers", QString::number(answersWritten));
    figure("lab.answers-lost", QString::number(answersLost));
    figure("lab.scores-lost", QString::number(scoresLost));
    figure("lab.wrong-final-scores", QString::number(wrongScores));
    figure("lab.stations-failed", QString::number(stationsFailed));
    figure("lab.station-crashes", QString::number(m_crashes.size()));
    figure("lab.service-crashes", QString::number(serviceDied.size()));
    figure("lab.answers-kept-waiting", QString::number(answersWaited));
    figure("lab.scores-kept-waiting", QString::number(scoresWaited));
    if (m_o.killed > 0)
        figure("lab.crash.answers-in-journal", QString::number(inJournalAtCrash));
    figure("lab.answer-write.p99.ms", QString::number(bench::percentile(writeMs, 0.99), 'f', 1));
    figure("lab.answer-write.median.ms", QString::number(bench::percentile(writeMs, 0.5), 'f', 1));
    figure("lab.server-down.s", seconds(double(m_outage.to - m_outage.from)));
    figure("lab.service-down.s", seconds(double(m_serviceOutage.to - m_serviceOutage.from)));
    const auto recovery = [](const Recovery& r) {
        return r.unfinished ? u"never"_s : seconds(r.ms);
    };
    figure("lab.recovery.s", recovery({nullptr, std::max(dbRecovery.ms, serviceRecovery.ms),
                                       dbRecovery.unfinished || serviceRecovery.unfinished}));
    figure("lab.recovery.database.s", recovery(dbRecovery));
    figure("lab.recovery.service.s", recovery(serviceRecovery));
    figure("lab.cables-pulled", QString::number(m_cables.size()));
    figure("lab.longest-blocked.s", seconds(longestStall));
    figure("station.ui-stall.max.ms", QString::number(uiHeldMs, 'f', 1));
    figure("station.ui-late.max.ms", QString::number(uiLateMs, 'f', 1));
    figure("lab.console.sheets-graded-after-end.s", seconds(double(sheetsGradedAfter)));
    figure("lab.console.outage-boxes", QString::number(outageBoxes));
    figure("lab.console.grid-back.s",
           m_gridBack > 0 ? seconds(double(m_gridBack - m_outage.to)) : u"never"_s);
    figure("lab.console.end-during-outage", m_pressDuringOutage);
    figure("lab.console.end-after-outage", endAfter);
    if (m_o.failover) {
        figure("lab.failover.answers-lost", QString::number(answersLost));
        figure("lab.failover.scores-lost", QString::number(scoresLost));
        figure("lab.failover.s", seconds(failoverMs));
    }
    if (!longestWhere.isEmpty())
        note(u"longest block: %1"_s.arg(longestWhere));

    if (answersLost || scoresLost || wrongScores)
        problem(u"lost or wrong: %1 answers, %2 scores, %3 final scores"_s.arg(answersLost)
                    .arg(scoresLost)
                    .arg(wrongScores));
    if (outageBoxes != 1)
        problem(
            u"the console's grid showed %1 boxes during the outage, not one"_s.arg(outageBoxes));
    if (m_gridBack == 0)
        problem(u"the console's grid did not come back"_s);
    if (!m_pressDuringOutageClean)
        problem(u"考毕收卷 during the outage: %1"_s.arg(m_pressDuringOutage));
    if (dbRecovery.unfinished)
        problem(u"answers waiting at the server's return were never stored"_s);
    if (serviceRecovery.unfinished)
        problem(u"answers waiting at the service's return were never stored"_s);
    for (const Crash& c : std::as_const(m_crashes))
        problem(u"station %1 crashed with %2: %3"_s.arg(c.station).arg(
            signalName(c.signal), c.core.isEmpty() ? u"no core dump"_s : u"core dump "_s + c.core));
    for (const QString& service : std::as_const(serviceDied))
        problem(u"the exam service %1 died by itself (its log and core: service/)"_s.arg(service));
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    // The last of an option given twice: lab.sh adds the failover's timeline to the other.
    const auto value = [&args](const QString& name) {
        const qsizetype i = args.lastIndexOf(name);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
    };
    Options o;
    o.dir = value(u"--dir"_s);
    o.server = value(u"--server"_s);
    o.service = value(u"--service"_s);
    o.logs = value(u"--logs"_s);
    if (!value(u"--server-cpus"_s).isEmpty())
        o.serverCpus = value(u"--server-cpus"_s);
    if (o.dir.isEmpty() || o.server.isEmpty() || o.service.isEmpty()) {
        std::fprintf(stderr, "usage: lab_conductor --dir RUN_FOLDER --server HOST --port P "
                             "--service HOST:PORT[,HOST:PORT] "
                             "[--stations N] [--loopback] [--paper-ms MS] [--outage-at-ms MS] "
                             "[--outage-ms MS] [--end-press-at-ms MS] [--cables N] "
                             "[--cable-at-ms MS] [--cable-ms MS] [--kill N] [--kill-at-ms MS] "
                             "[--restart-at-ms MS] [--service-kill-at-ms MS] "
                             "[--service-down-ms MS] [--failover] [--lab K --labs N] "
                             "[--logs FOLDER] [--server-cpus N]\n");
        return 2;
    }
    const auto number = [&value](const QString& name, qint64* out) {
        if (!value(name).isEmpty())
            *out = value(name).toLongLong();
    };
    qint64 stations = o.stations, port = o.port, cables = o.cables, killed = o.killed;
    number(u"--stations"_s, &stations);
    number(u"--port"_s, &port);
    number(u"--cables"_s, &cables);
    number(u"--kill"_s, &killed);
    number(u"--paper-ms"_s, &o.paperMs);
    number(u"--outage-at-ms"_s, &o.outageAtMs);
    number(u"--outage-ms"_s, &o.outageMs);
    number(u"--end-press-at-ms"_s, &o.endPressAtMs);
    number(u"--cable-at-ms"_s, &o.cableAtMs);
    number(u"--cable-ms"_s, &o.cableMs);
    number(u"--kill-at-ms"_s, &o.killAtMs);
    number(u"--restart-at-ms"_s, &o.restartAtMs);
    number(u"--service-kill-at-ms"_s, &o.serviceKillAtMs);
    number(u"--service-down-ms"_s, &o.serviceDownMs);
    o.stations = int(stations);
    o.port = int(port);
    o.cables = int(cables);
    o.killed = int(killed);
    o.namespaces = !args.contains(u"--loopback"_s);
    o.failover = args.contains(u"--failover"_s);
    qint64 labNumber = o.lab, labs = o.labs;
    number(u"--lab"_s, &labNumber);
    number(u"--labs"_s, &labs);
    o.lab = int(labNumber);
    o.labs = int(labs);
    Conductor conductor(o);
    return conductor.run();
}
