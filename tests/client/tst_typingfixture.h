// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An exam for the typing tests through the exam service: a classroom row, the two texts, one
// student with a score row bound to this computer, and the host's progress bar and buttons.
#include "clientcontext.h"
#include "net/service.h"
#include "support/testdb.h"
#include "support/testservice.h"
#include "typingedit.h"
#include "typinghost.h"
#include "rules/typingsession.h"
#include "typingdata.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace fixture {

inline const QString kExam = QStringLiteral("期末");

// English text: line i (of 50) is the letter 'a' + i, eight lines.
inline QString englishArticle()
{
    QString t;
    for (int i = 0; i < 8; ++i)
        t += QString(50, QChar(u'a' + i));
    return t;
}

// Chinese text: 100 different characters.
inline QString chineseArticle()
{
    QString t;
    for (int i = 0; i < 100; ++i)
        t += QChar(0x4f00 + i);
    return t;
}

struct Exam
{
    client::ClientContext context;
    QProgressBar bar;
    QPushButton english{QStringLiteral("英文打字")};
    QPushButton chinese{QStringLiteral("中文打字")};
    int sid = 0;
    qint64 nowMs = 0; // the time the windows' clocks read

    typing::Now now()
    {
        return [this] { return nowMs; };
    }
    client::TypingHost englishHost() { return {&bar, &english}; }
    client::TypingHost chineseHost() { return {&bar, &chinese}; }
};

// A test of student `sid` begun at the service, `typed` keyed in (English) or committed
// (Chinese) and the time run out, as the window sends it; *score: what the rules give it.
inline QJsonObject finishedRecord(int sid, typing::Test test, const QString& typed,
                                  int* score = nullptr)
{
    const QString id = QString::number(sid);
    const client::TestText t =
        client::testTextFrom(net::call(QStringLiteral("typing"), client::typingRequest(test, id)));
    qint64 now = 0;
    typing::Session s(test, t.article, t.minutes.value_or(1), [&now] { return now; });
    for (qsizetype i = 0; i < typed.size(); ++i) {
        now = 1000 + i * 200;
        s.take({0,
                test == typing::Test::English ? typing::Event::Kind::Key
                                              : typing::Event::Kind::Commit,
                typed.mid(i, 1)});
    }
    now = 1000 + qint64(t.minutes.value_or(1)) * 60000;
    s.tick();
    if (score)
        *score = s.score();
    return client::recordRequest(
        id, {test, t.token, typing::articleDigest(t.article), s.events(), s.end(), now});
}

// The in-process exam service, and this process's client pointed at it. In initTestCase.
inline void startService()
{
    testservice::start();
    net::Service::instance().configure(core::Settings::load(), QStringLiteral("student"));
}

inline void addArticle(const QString& type, const QString& name, const QString& text)
{
    testdb::exec(
        QStringLiteral("insert into article (tType, tName, tText) values (:t, :n, :x)"),
        {{QStringLiteral("t"), type}, {QStringLiteral("n"), name}, {QStringLiteral("x"), text}});
}

// The classroom row, its class open, with both typing tests set to `minutes`, and their texts.
inline void setUp(Exam& exam, const QString& minutes = QStringLiteral("1"),
                  const QString& englishText = englishArticle(),
                  const QString& chineseText = chineseArticle())
{
    testdb::addClassroom(QStringLiteral("lab1"),
                         {{QStringLiteral("nowExam"), kExam},
                          {QStringLiteral("nowgrade"), QStringLiteral("高一")},
                          {QStringLiteral("nowClass"), QStringLiteral("1班")},
                          {QStringLiteral("nowEnglistText"), QStringLiteral("练习一")},
                          {QStringLiteral("EnglistTime"), minutes},
                          {QStringLiteral("nowChineseText"), QStringLiteral("练习二")},
                          {QStringLiteral("ChineseTime"), minutes},
                          {QStringLiteral("begintest"), QStringLiteral("开始")}});
    addArticle(QStringLiteral("Englist"), QStringLiteral("练习一"), englishText);
    addArticle(QStringLiteral("Chinese"), QStringLiteral("练习二"), chineseText);
    exam.sid =
        testdb::addStudent(QStringLiteral("高一"), QStringLiteral("1班"), 1, QStringLiteral("王"));
    // Bound to this computer, as the login leaves it.
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName, loginIP) "
                                "values (:s, :e, '127.0.0.1')"),
                 {{QStringLiteral("s"), exam.sid}, {QStringLiteral("e"), kExam}});
    exam.context.ClassroomKey = QStringLiteral("lab1");
    exam.context.ExamName = kExam;
    exam.context.StudentId = QString::number(exam.sid);
    exam.bar.setRange(0, 20);
    exam.bar.setValue(0);
}

// A score column of the student's row as text; empty while NULL.
inline QString score(const Exam& exam, const QString& column)
{
    return testdb::select(QStringLiteral("select %1 from mark where sid=:s").arg(column),
                          {{QStringLiteral("s"), exam.sid}})
        .first()
        .text(0);
}

// The window opened as the main window would, shown and active; null when it refused.
template <class Window> Window* open(Exam& exam, client::TypingHost host)
{
    auto* w = new Window(exam.context, host);
    w->setNow(exam.now());
    if (!w->start()) {
        delete w;
        return nullptr;
    }
    w->resize(1024, 700);
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w))
        qWarning("typing window did not become active");
    return w;
}

// The test's time moves on by `seconds`, with the window's timer ticking each second, as long
// as the window stays open.
template <class Window> void tick(Exam& exam, const QPointer<Window>& w, int seconds)
{
    for (int i = 0; i < seconds && w; ++i) {
        exam.nowMs += 1000;
        w->TimerSumTimer();
    }
}

// The window is held up for `seconds` and its timer ticks once after.
template <class Window> void stall(Exam& exam, const QPointer<Window>& w, int seconds)
{
    exam.nowMs += qint64(seconds) * 1000;
    if (w)
        w->TimerSumTimer();
}

// The enabled input line, the one that has the focus.
inline client::TypingEdit* current(QWidget* w)
{
    for (client::TypingEdit* e : w->findChildren<client::TypingEdit*>())
        if (e->isEnabled())
            return e;
    return nullptr;
}

// Keys as the student types them, each to the line that has the focus at the time.
inline void type(const QString& text)
{
    for (const QChar c : text) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        if (c == u'\b') {
            QTest::keyClick(focus, Qt::Key_Backspace);
            continue;
        }
        const Qt::Key key = c.isLetterOrNumber() && c.unicode() < 128
                                ? Qt::Key(c.toUpper().unicode())
                                : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, focus, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, focus, key, QString(c), Qt::NoModifier);
    }
}

// The input method commits `text` into the line that has the focus.
inline void commit(const QString& text)
{
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(QApplication::focusWidget(), &e);
}

inline void preedit(const QString& text)
{
    QInputMethodEvent e(text, {});
    QApplication::sendEvent(QApplication::focusWidget(), &e);
}

} // namespace fixture
