// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sql.h"
#include "formlogin.h"
#include "formmain.h"
#include "net/service.h"
#include "support/testdb.h"
#include "support/testservice.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// The exam of lab1 as the client tests use it: class 高一 1班, exam 期中, drive d:.
namespace clientfixture {

inline QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The in-process exam service on the test database, and this process's client pointed at it
// (the main window points it there itself). In initTestCase, after TESTDB_SETUP.
inline void startService()
{
    testservice::start();
    net::Service::instance().configure(core::Settings::load(), QStringLiteral("student"));
}

// The classroom row with every component on and the exam begun; `changes` replace columns
// (an invalid QVariant stores NULL).
inline void addExam(const core::Params& changes = {})
{
    core::Params columns{{QStringLiteral("nowgrade"), s("高一")},
                         {QStringLiteral("nowClass"), s("1班")},
                         {QStringLiteral("nowExam"), s("期中")},
                         {QStringLiteral("testdisk"), QStringLiteral("d:")},
                         {QStringLiteral("Englist"), QStringLiteral("T")},
                         {QStringLiteral("Chinese"), QStringLiteral("T")},
                         {QStringLiteral("LiLun"), QStringLiteral("T")},
                         {QStringLiteral("Windows"), QStringLiteral("T")},
                         {QStringLiteral("Excel"), QStringLiteral("T")},
                         {QStringLiteral("begintest"), s("开始")},
                         {QStringLiteral("nowEnglistText"), s("英文一")},
                         {QStringLiteral("EnglistTime"), QStringLiteral("5")},
                         {QStringLiteral("nowChineseText"), s("中文一")},
                         {QStringLiteral("ChineseTime"), QStringLiteral("5")}};
    // The typing tests open only with a time and a text.
    const QString addText =
        QStringLiteral("insert into article (tType, tName, tText) values (:t, :n, :x)");
    testdb::exec(addText, {{QStringLiteral("t"), QStringLiteral("Englist")},
                           {QStringLiteral("n"), s("英文一")},
                           {QStringLiteral("x"), QStringLiteral("The quick brown fox.")}});
    testdb::exec(addText, {{QStringLiteral("t"), QStringLiteral("Chinese")},
                           {QStringLiteral("n"), s("中文一")},
                           {QStringLiteral("x"), s("春眠不觉晓，处处闻啼鸟。")}});
    for (const auto& c : changes) {
        bool replaced = false;
        for (auto& existing : columns) {
            if (existing.first.compare(c.first, Qt::CaseInsensitive) == 0) {
                existing.second = c.second;
                replaced = true;
            }
        }
        if (!replaced)
            columns.append(c);
    }
    testdb::addClassroom(QStringLiteral("lab1"), columns);
}

// A mark row; returns its mID.
inline int addMark(int sid, const QString& exam, const core::Params& columns = {})
{
    QStringList names{QStringLiteral("sid"), QStringLiteral("ExamName")};
    QStringList params{QStringLiteral(":sid"), QStringLiteral(":ExamName")};
    core::Params values{{QStringLiteral("sid"), sid}, {QStringLiteral("ExamName"), exam}};
    for (const auto& c : columns) {
        names.append(c.first);
        params.append(u':' + c.first);
        values.append(c);
    }
    testdb::exec(QStringLiteral("insert into mark (%1) values (%2)")
                     .arg(names.join(u','), params.join(u',')),
                 values);
    return testdb::select(QStringLiteral("select max(mID) as id from mark"))
        .first()
        .text(QStringLiteral("id"))
        .toInt();
}

inline void setBegun(bool begun)
{
    testdb::exec(QStringLiteral("update classroom set begintest=:b where classroom='lab1'"),
                 {{QStringLiteral("b"), begun ? s("开始") : QString()}});
}

// Answers the login dialog of `w` the moment it opens: looks `number` up and confirms it,
// or leaves by 退  出 when `number` is empty. A dialog left open after that is left by
// 退  出 too, so a test never waits for a click.
inline void loginWhenAsked(client::FormMain& w, const QString& number)
{
    auto* poll = new QTimer(&w);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [&w, number, poll] {
        client::FormLogin* login = w.formLogin;
        if (!login->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        if (!number.isEmpty()) {
            login->EditNum->setText(number);
            login->ButtonOk->click();
            if (login->isVisible() && login->PanelShow->isVisible())
                login->Buttonright->click();
        }
        if (login->isVisible())
            login->Button2->click();
    });
    poll->start();
}

} // namespace clientfixture
