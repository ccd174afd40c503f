// SPDX-License-Identifier: GPL-3.0-or-later
#include "formmain.h"

#include "core/picture.h"
#include "filedata.h"
#include "formshowjieguo.h"
#include "gui/await.h"
#include "gui/dialogs.h"
#include "gui/fonts.h"
#include "gui/taskstart.h"
#include "gui/taskstrip.h"

#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using gui::Dialogs;
using namespace Qt::StringLiterals;

namespace {

const QString kAttention = u"注意!"_s;

} // namespace

FormMain::FormMain(const QString& commandLine, QWidget* parent)
    : QWidget(parent), m_station(core::StationLink::fileTaskClass()), m_commandLine(commandLine),
      ADOQueryMark(filetask::markSql()), ADOQueryStudent(filetask::studentSql()),
      ADOQWinTest(filetask::winTestSql())
{
    setObjectName(u"FormMain"_s);
    // A second start of the program brings this window back instead.
    m_station.raiseOnRestore(this);
    setWindowTitle(u"Windows 考试"_s);
    // No window buttons: the strip leaves only by handing in.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setFont(gui::songFont(12));
    resize(509, 176);
    move(425, 435);

    Strip = new gui::TaskStrip(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Strip);
    connect(Strip->BitBtnEndExam, &QPushButton::clicked, this, &FormMain::BitBtnEndExamClick);

    // Below the panel's visible height: never seen, it only carries the picture.
    ImageLogo = new QLabel(Strip->Panel);
    ImageLogo->setObjectName(u"ImageLogo"_s);
    ImageLogo->setGeometry(200, 40, 116, 41);
    ImageLogo->setPixmap(QPixmap::fromImage(core::picture::decodeJpeg(logoJpeg()).image));

    formShowJieGuo = new FormShowJieGuo(this);
    // A score stored after the student closed the result window ends the test by itself.
    connect(formShowJieGuo, &FormShowJieGuo::scoreSaved, this, [this] {
        if (!formShowJieGuo->isVisible())
            finishHandIn();
    });
}

QByteArray FormMain::logoJpeg()
{
    static const QByteArray jpeg = [] {
        QImage image(116, 41, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient sky(0, 0, 116, 41);
        sky.setColorAt(0, QColor(0x1e, 0x5a, 0xa8));
        sky.setColorAt(1, QColor(0xb7, 0xcf, 0xe3));
        p.fillRect(image.rect(), sky);
        // Four panes of a window.
        const QColor panes[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
        for (int i = 0; i < 4; ++i)
            p.fillRect(8 + (i % 2) * 13, 7 + (i / 2) * 14, 12, 13, panes[i]);
        p.fillRect(40, 18, 68, 5, Qt::white);
        p.end();
        return core::picture::encodeJpeg(image, 80);
    }();
    return jpeg;
}

void FormMain::setVisible(bool visible)
{
    if (visible &&
        !m_station.allowsShow(this, [this](const core::Record& row) { return FormShow(row); })) {
        restoreClient();
        return;
    }
    QWidget::setVisible(visible);
}

bool FormMain::FormShow(const core::Record& classroom)
{
    HandedIn = false;
    ClassroomKey = m_station.classroomKey();
    MarkId = filetask::markIdFromCommandLine(m_commandLine);
    if (MarkId.isEmpty())
        return false;
    TestDisk = classroom.text(u"testdisk"_s);
    if (!findStudent())
        return false;

    Strip->setInstruction(
        gui::workFolderInstruction(TestDisk, {StudentId, StudentName, WorkFolderPath}));
    WorkFolder = TestDisk + u"\\"_s + StudentName + u"\\"_s;

    gui::await([&] { m_tasks = filetask::readTasks(ADOQWinTest, ClassroomKey); });
    if (m_tasks.isEmpty()) {
        Dialogs::notice(this, u"无考试试题!   请找老师处理 "_s, kAttention);
        return false;
    }
    if (!prepareWorkFolder())
        return true; // the student can still hand in, and finds nothing done
    QStringList titles;
    for (const filetask::WinTask& t : std::as_const(m_tasks))
        titles.append(t.qtitle);
    Strip->setTasks(titles);
    return true;
}

bool FormMain::findStudent()
{
    const auto taker = gui::findTaskTaker(this, m_station.settings(), MarkId, TestDisk,
                                          ADOQueryMark, ADOQueryStudent);
    if (!taker)
        return false;
    StudentId = taker->studentId;
    StudentName = taker->studentName;
    WorkFolderPath = taker->workFolderPath;
    return true;
}

bool FormMain::prepareWorkFolder()
{
    if (!gui::enterWorkFolder(this, WorkFolderPath))
        return false;
    Strip->setFolder(WorkFolderPath);
    const filetask::Workspace folder(WorkFolderPath);
    folder.prepare(filetask::preparationPlan(m_tasks), logoJpeg());
    return true;
}

void FormMain::BitBtnEndExamClick()
{
    if (!Dialogs::confirm(this, u"你确定交卷吗？？？"_s))
        return;
    formShowJieGuo->ClassroomKey = ClassroomKey;
    formShowJieGuo->MarkId = MarkId;
    formShowJieGuo->WorkFolder = WorkFolderPath;
    formShowJieGuo->exec();
    // Until the score is stored the test goes on; the result window has said why.
    if (formShowJieGuo->scoreStored())
        finishHandIn();
}

void FormMain::finishHandIn()
{
    if (HandedIn)
        return;
    HandedIn = true;
    close();
}

void FormMain::closeEvent(QCloseEvent* event)
{
    if (!HandedIn) {
        Dialogs::refuse(this, u"请先交卷 "_s, u"注意，还没有交卷!"_s);
        event->ignore();
        return;
    }
    restoreClient();
    event->accept();
}

void FormMain::restoreClient()
{
    core::StationLink::post(core::StationLink::clientClass(), core::RestoreClientMessage);
}
