// SPDX-License-Identifier: GPL-3.0-or-later
// The result window on the exam service and a real database behind it: it lists the work
// folder, the service grades the listing and stores it with the score, the window shows the
// lines; a listing the service cannot take yet is kept, one it refuses is made anew.
#include "formshowjieguo.h"
#include "net/service.h"
#include "support/dialogscript.h"
#include "support/files.h"
#include "support/testdb.h"
#include "support/testservice.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using filetask::FormShowJieGuo;

namespace {

void addTask(const QString& set, const QString& qtype, const QString& qtitle,
             const QString& oldFiles, const QString& newFiles, int score)
{
    testdb::exec(u"insert into wintest (qtype, qName, qtitle, otherfiles, oldFiles, newFiles, "
                 u"score) values (:t, :n, :q, '', :o, :w, :s)"_s,
                 {{u"t"_s, qtype},
                  {u"n"_s, set},
                  {u"q"_s, qtitle},
                  {u"o"_s, oldFiles},
                  {u"w"_s, newFiles},
                  {u"s"_s, score}});
}

QString mSystem()
{
    return testdb::select(u"select mSystem from mark"_s).first().text(u"mSystem"_s);
}

// The service's answers as the station program takes them, with the settings of this test.
void configureStation()
{
    net::Service::instance().configure(testdb::settings(), u"FileTask"_s);
}

} // namespace

class tst_FormShowJieGuo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { testdb::tearDown(); }

    void gradesShowsAndStores();
    void allFailedStoresZero();
    void refusedHandInIsListedAnew();
    void listingIsKeptWhileNoServiceAnswers();

private:
    void showFor(FormShowJieGuo& w) const;

    QString m_sid;
    QTemporaryDir m_dir;
};

void tst_FormShowJieGuo::initTestCase()
{
    TESTDB_SETUP(true);
    testservice::start();
}

void tst_FormShowJieGuo::init()
{
    testdb::reset();
    testdb::writeSettings(u"lab1"_s);
    configureStation();
    testdb::addClassroom(u"lab1"_s, {{u"nowFileTask"_s, u"set1"_s},
                                     {u"testdisk"_s, u"d:"_s},
                                     {u"nowgrade"_s, u"2024"_s},
                                     {u"nowClass"_s, u"1班"_s},
                                     {u"nowExam"_s, u"exam"_s},
                                     {u"begintest"_s, u"开始"_s}});
    testdb::addClassroom(u"lab2"_s, {{u"nowFileTask"_s, u"set2"_s}});
    m_sid = QString::number(testdb::addStudent(u"2024"_s, u"1班"_s, 1, u"王小明"_s));
    testdb::exec(u"insert into mark (sid, ExamName, loginIP) values (:s, 'exam', '127.0.0.1')"_s,
                 {{u"s"_s, m_sid.toInt()}});
    QVERIFY(m_dir.isValid());
    QDir(m_dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_dir.path()));
}

void tst_FormShowJieGuo::showFor(FormShowJieGuo& w) const
{
    w.StudentId = m_sid;
    w.WorkFolder = m_dir.path();
    w.show();
}

void tst_FormShowJieGuo::gradesShowsAndStores()
{
    addTask(u"set1"_s, u"新建"_s, u"建立 a.txt、b.txt 和文件夹 c"_s, {}, u"a.txt|b.txt|c\\"_s, 10);
    addTask(u"set1"_s, u"移动"_s, u"把 m.txt 移到 c 里"_s, u"m.txt"_s, u"c\\m.txt"_s, 5);
    addTask(u"set2"_s, u"新建"_s, u"别的实验室的题"_s, {}, u"x.txt"_s, 50);
    QVERIFY(writeFile(m_dir.filePath(u"A.TXT"_s), "x"));
    QVERIFY(QDir(m_dir.path()).mkdir(u"c"_s));
    QVERIFY(writeFile(m_dir.filePath(u"c/m.txt"_s), "x"));

    FormShowJieGuo w;
    showFor(w);
    QTRY_VERIFY(w.scoreStored());
    QCOMPARE(w.TotalScore, 11);
    QCOMPARE(mSystem(), u"11"_s);
    const QStringList lines{
        {},
        {},
        u"第1题:  建立 a.txt、b.txt 和文件夹 c"_s,
        {},
        u"   建立成功:   a.txt"_s,
        u"   未建成功:   b.txt"_s,
        u"   建立成功:   c\\"_s,
        u"   积分:   6分"_s,
        {},
        {},
        u"第2题:  把 m.txt 移到 c 里"_s,
        {},
        u"   移动成功:   m.txt---->c\\m.txt"_s,
        u"   积分:   5分"_s,
        {},
        {},
        u"Windows 操作考试，你的总得分：  11分"_s,
    };
    QCOMPARE(w.Memo->toPlainText(), lines.join(u'\n'));
    QVERIFY(w.Memo->isReadOnly());
    QCOMPARE(w.StaticTextshuoming->text(), u"判卷结果如下,请注意你未得分题目"_s);
    QCOMPARE(w.windowTitle(), QString());
    // The listing is kept with its grading, and the score's audit row names it.
    const core::Rows records =
        testdb::select(u"select rid, test, summary, score, lines from testrecord"_s);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().text(u"test"_s), u"system"_s);
    QCOMPARE(records.first().text(u"score"_s), u"11"_s);
    QCOMPARE(records.first().text(u"summary"_s), u"2 个文件, 1 个文件夹, 共 2 字节"_s);
    QCOMPARE(records.first().text(u"lines"_s), lines.join(u'\n'));
    QCOMPARE(testdb::select(u"select app from scoreaudit where col='mSystem'"_s)
                 .first()
                 .text(u"app"_s),
             u"FileTask 判卷记录 %1"_s.arg(records.first().text(u"rid"_s)));
    // Nothing in the folder was touched.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{u"A.TXT"_s, u"c"_s}));
}

void tst_FormShowJieGuo::allFailedStoresZero()
{
    addTask(u"set1"_s, u"新建"_s, u"建立 a.txt"_s, {}, u"a.txt"_s, 10);
    addTask(u"set1"_s, u"删除"_s, u"删除 d.txt"_s, u"d.txt"_s, {}, 10);
    QVERIFY(writeFile(m_dir.filePath(u"d.txt"_s), "x"));

    FormShowJieGuo w;
    showFor(w);
    QTRY_VERIFY(w.scoreStored());
    QCOMPARE(mSystem(), u"0"_s);
    QVERIFY(w.Memo->toPlainText().endsWith(u"Windows 操作考试，你的总得分：  0分"_s));
}

// The service refuses the hand-in while the exam is not open: nothing is graded, and the next
// showing lists the folder as it is then.
void tst_FormShowJieGuo::refusedHandInIsListedAnew()
{
    addTask(u"set1"_s, u"新建"_s, u"建立 a.txt"_s, {}, u"a.txt"_s, 10);
    testdb::exec(u"update classroom set begintest='结束'"_s);

    FormShowJieGuo w;
    showFor(w);
    QTRY_VERIFY(w.Memo->toPlainText().contains(u"没有保存到服务器"_s));
    QVERIFY(!w.graded());
    QCOMPARE(mSystem(), QString());
    const QString text = w.Memo->toPlainText();
    QVERIFY2(text.contains(u"   成绩没有保存到服务器：考试现在没有开放，不能保存。"_s),
             qPrintable(text));
    QVERIFY(!text.contains(u"总得分"_s));
    w.hide();

    QVERIFY(writeFile(m_dir.filePath(u"a.txt"_s), "x"));
    testdb::exec(u"update classroom set begintest='开始'"_s);
    w.show();
    QTRY_VERIFY(w.scoreStored());
    QCOMPARE(w.TotalScore, 10);
    QCOMPARE(mSystem(), u"10"_s);
    QVERIFY(w.Memo->toPlainText().contains(u"   建立成功:   a.txt"_s));
    QVERIFY(w.Memo->toPlainText().endsWith(u"   成绩已经保存。"_s));
    QCOMPARE(testdb::count(u"testrecord"_s), 1);
}

// While no service answers the listing made at the first showing is sent again; what the
// student does after the hand-in no longer counts.
void tst_FormShowJieGuo::listingIsKeptWhileNoServiceAnswers()
{
    addTask(u"set1"_s, u"新建"_s, u"建立 a.txt"_s, {}, u"a.txt"_s, 10);
    QVERIFY(writeFile(m_dir.filePath(u"a.txt"_s), "x"));
    core::Settings away = testdb::settings();
    away.service = u"127.0.0.1:1"_s; // nothing listens there
    net::Service::instance().configure(away, u"FileTask"_s);

    FormShowJieGuo w;
    showFor(w);
    QTRY_VERIFY(w.Memo->toPlainText().contains(u"正在自动重试"_s));
    QVERIFY(!w.graded());
    QCOMPARE(mSystem(), QString());
    w.hide();

    QVERIFY(QFile::remove(m_dir.filePath(u"a.txt"_s)));
    configureStation();
    w.show();
    QTRY_VERIFY(w.scoreStored());
    QCOMPARE(mSystem(), u"10"_s);
    QVERIFY(w.Memo->toPlainText().contains(u"Windows 操作考试，你的总得分：  10分"_s));
}

QTEST_MAIN(tst_FormShowJieGuo)
#include "tst_formshowjieguo.moc"
