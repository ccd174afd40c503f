// SPDX-License-Identifier: GPL-3.0-or-later
// The service's database workers: an answer goes before the requests that came a moment
// earlier, and nothing waits behind answers beyond the pool's bound.
#include "core/failure.h"
#include "core/sql.h"
#include "service/pool.h"
#include "support/testdb.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kExam = u"期末"_s;

} // namespace

class TestServicePool : public QObject
{
    Q_OBJECT

    int m_bound = 0;
    int m_free = 0;
    int m_eid = 0;

    static service::Request request(const QString& peer, const QString& name, QJsonObject body)
    {
        body.insert(u"classroom"_s, u"lab1"_s);
        return {QHostAddress(peer), u"student"_s, name, body};
    }

private slots:
    void initTestCase()
    {
        TESTDB_SETUP(true);
        testdb::addClassroom(u"lab1"_s, {{u"nowExam"_s, kExam},
                                         {u"nowgrade"_s, u"高一"_s},
                                         {u"nowClass"_s, u"1班"_s},
                                         {u"begintest"_s, u"开始"_s}});
        m_bound = testdb::addStudent(u"高一"_s, u"1班"_s, 1, u"甲"_s);
        m_free = testdb::addStudent(u"高一"_s, u"1班"_s, 2, u"乙"_s);
        testdb::exec(u"insert into mark (sid, ExamName, loginIP) values (:s, :e, '10.1.0.5')"_s,
                     {{u"s"_s, m_bound}, {u"e"_s, kExam}});
        testdb::exec(u"insert into mark (sid, ExamName) values (:s, :e)"_s,
                     {{u"s"_s, m_free}, {u"e"_s, kExam}});
        testdb::exec(u"insert into questions (qName, title, A, B, C, D, answer, score, ntype) "
                     u"values ('T', '题', '甲', '乙', '丙', '丁', 'B', 2, 0)"_s);
        testdb::exec(u"insert into exam (ExamName, Eorder, sID, QID) "
                     u"select :e, 1, :s, qID from questions"_s,
                     {{u"e"_s, kExam}, {u"s"_s, m_bound}});
        m_eid = testdb::select(u"select Eid from exam"_s).first().text(0).toInt();
    }
    void cleanupTestCase() { testdb::tearDown(); }

    void answersGoFirst_data()
    {
        QTest::addColumn<qint64>("answersFirstMs");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("within the bound")
            << qint64(60000) << QStringList{u"login"_s, u"answer"_s, u"paper"_s};
        QTest::newRow("past the bound")
            << qint64(0) << QStringList{u"login"_s, u"paper"_s, u"answer"_s};
    }
    void answersGoFirst()
    {
        QFETCH(qint64, answersFirstMs);
        QFETCH(QStringList, order);
        service::Pool::Options o;
        o.server = testdb::settings();
        o.workers = 1;
        o.answersFirstMs = answersFirstMs;
        service::Pool pool(o);
        QStringList done;
        const auto submit = [&](const QString& peer, const QString& name, const QJsonObject& body) {
            pool.submit(request(peer, name, body), [&done, name](const service::Reply& r) {
                done << (r.status == 200 ? name : u"%1 %2"_s.arg(name).arg(r.status));
            });
        };
        // The one worker waits on a login while the test holds the write lock; a paper and
        // then an answer come meanwhile.
        try {
            core::Transaction hold;
            if (testdb::backendName() == u"postgres")
                testdb::select(u"select mID from mark for update"_s);
            submit(u"10.1.0.6"_s, u"login"_s, {{u"sid"_s, m_free}});
            QTRY_COMPARE(pool.running(), 1);
            submit(u"10.1.0.5"_s, u"paper"_s, {{u"sid"_s, m_bound}});
            submit(u"10.1.0.5"_s, u"answer"_s,
                   {{u"sid"_s, m_bound},
                    {u"eid"_s, m_eid},
                    {u"fillIn"_s, false},
                    {u"values"_s, QJsonArray{u"A"_s}}});
            QTest::qWait(100);
            QVERIFY(done.isEmpty());
        } catch (const core::Failure& f) {
            QFAIL(qPrintable(f.text()));
        }
        QTRY_COMPARE(done.size(), 3);
        QCOMPARE(done, order);
        testdb::exec(u"update mark set loginIP=null where sid=:s"_s, {{u"s"_s, m_free}});
    }
};

QTEST_GUILESS_MAIN(TestServicePool)
#include "tst_servicepool.moc"
