// SPDX-License-Identifier: GPL-3.0-or-later
// The record of a write the service makes for a station: the station's address and program,
// not the service's.
#include "core/database.h"
#include "core/sql.h"
#include "core/stationaudit.h"
#include "core/text.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <QTest>

using core::s;
using namespace Qt::StringLiterals;

class tst_StationAudit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    void init();
    void cleanupTestCase() { testdb::tearDown(); }

    void recordNamesTheStation();
    void rolledBackLeavesNothingBehind();
    void onlyInsideATransaction();

private:
    bool postgres() const { return testdb::backendName() == u"postgres"; }
    // What the record says of a write the connection makes for itself.
    QString ownAddress() const;
    QString ownProgram() const;
};

namespace {

const QString kExam = s("期中");
const QString kStation = u"192.168.3.7"_s;

QStringList record()
{
    QStringList out;
    for (const core::Record& r :
         testdb::select(u"select col, newValue, clientAddr, login, app from scoreaudit "
                        "order by aid"_s))
        out.append(QStringList{r.text(0), r.text(1), r.text(2), r.text(3), r.text(4)}.join(u'|'));
    return out;
}

} // namespace

QString tst_StationAudit::ownAddress() const
{
    return postgres() ? testdb::select(u"select host(inet_client_addr())"_s).first().text(0)
                      : u"local"_s;
}

QString tst_StationAudit::ownProgram() const
{
    return postgres() ? QCoreApplication::applicationName() : QString();
}

void tst_StationAudit::init()
{
    testdb::reset();
    const int sid = testdb::addStudent(s("高一"), s("1班"), 1, s("张三"));
    const core::Params p{{u"sid"_s, sid}, {u"exam"_s, kExam}};
    testdb::exec(u"insert into mark (sid, ExamName) values (:sid, :exam)"_s, p);
    testdb::exec(u"insert into exam (ExamName, Eorder, sID, QID) values (:exam, 1, :sid, 1)"_s, p);
}

void tst_StationAudit::recordNamesTheStation()
{
    const QString login = postgres() ? testdb::settings().user : QString();
    {
        core::Transaction tx;
        core::StationAudit audit(kStation, u"student"_s);
        testdb::exec(u"update mark set loginIP='PC07', logindatetime='2026-12-13 09:00'"_s);
        testdb::exec(u"update exam set studentAnswer='B'"_s);
        testdb::exec(u"update mark set mEnglist=88"_s);
        audit.finish();
        tx.commit();
    }
    // The teacher's own write afterwards, as before.
    testdb::exec(u"update mark set mLiLun=5"_s);
    const QString station = u"|%1|%2|student"_s.arg(kStation, login);
    QCOMPARE(record(),
             (QStringList{u"loginIP|PC07"_s + station, u"studentAnswer|B"_s + station,
                          u"mEnglist|88"_s + station,
                          u"mLiLun|5|%1|%2|%3"_s.arg(ownAddress(), login, ownProgram())}));
    // The server notes the station as the computer the student logged in from.
    if (postgres())
        QCOMPARE(testdb::select(u"select loginAddr from mark"_s).first().text(0), kStation);
}

void tst_StationAudit::rolledBackLeavesNothingBehind()
{
    {
        core::Transaction tx;
        core::StationAudit audit(kStation, u"FileTask"_s);
        testdb::exec(u"update mark set mSystem=9"_s);
        // Unwound without commit: a refusal after the write, say.
    }
    QCOMPARE(record(), QStringList());
    QCOMPARE(testdb::select(u"select mSystem from mark"_s).first().text(0), QString());
    testdb::exec(u"update mark set mSystem=9"_s);
    QCOMPARE(record(),
             (QStringList{u"mSystem|9|%1|%2|%3"_s.arg(
                 ownAddress(), postgres() ? testdb::settings().user : QString(), ownProgram())}));
}

void tst_StationAudit::onlyInsideATransaction()
{
    // Outside one, the context would outlive the write it was meant for.
    QVERIFY_THROWS_EXCEPTION(core::SqlError, core::StationAudit(kStation, u"student"_s));
}

QTEST_GUILESS_MAIN(tst_StationAudit)
#include "tst_stationaudit.moc"
