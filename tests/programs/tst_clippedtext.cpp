// SPDX-License-Identifier: GPL-3.0-or-later
#include "clippedtext.h"
#include "support/dialogscript.h"
#include "support/testdb.h"
#include "support/testservice.h"

#include <QFile>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// Every window of a program, opened offscreen with the fonts of this machine, shows each of
// its texts whole.
class tst_ClippedText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The window classes the programs announce, apart from any other run on the machine.
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        TESTDB_SETUP(true);
        // The station programs' windows read through the exam service.
        testservice::start();
    }
    void init()
    {
        testdb::connect();
        testdb::reset();
        testdb::writeSettings(QStringLiteral("lab1"));
    }
    void cleanupTestCase() { testdb::tearDown(); }

    void noTextIsCut_data();
    void noTextIsCut();

private:
    QTemporaryDir m_runtime;
};

void tst_ClippedText::noTextIsCut_data()
{
    QTest::addColumn<int>("index");
    const QList<clipped::Window> windows = clipped::programWindows();
    for (int i = 0; i < windows.size(); ++i)
        QTest::newRow(windows.at(i).name.toUtf8()) << i;
}

void tst_ClippedText::noTextIsCut()
{
    QFETCH(int, index);
    DialogScript boxes;
    const clipped::Window shape = clipped::programWindows().at(index);
    const std::unique_ptr<QWidget> owner = shape.open();
    QVERIFY(owner);
    QWidget* window = owner.get();
    if (shape.part) {
        window = shape.part(owner.get());
        window->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(window->window()));
    QStringList cut;
    const auto look = [&] {
        QCoreApplication::processEvents();
        for (const clipped::Finding& f : clipped::findClipped(window)) {
            if (!cut.contains(clipped::describe(f)))
                cut.append(clipped::describe(f));
        }
    };
    look();
    // The pages a window does not show at first have their texts too.
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            look();
        }
    }
    for (QStackedWidget* pages : window->findChildren<QStackedWidget*>()) {
        if (qobject_cast<QTabWidget*>(pages->parentWidget()))
            continue;
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            look();
        }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(u'\n' + cut.join(u'\n')));
}

QTEST_MAIN(tst_ClippedText)
#include "tst_clippedtext.moc"
