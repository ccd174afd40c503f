// SPDX-License-Identifier: GPL-3.0-or-later
#include "formmain.h"

#include "core/picture.h"
#include "core/stationlink.h"
#include "filedata.h"
#include "formshowjieguo.h"
#include "gui/await.h"
#include "gui/dialogs.h"
#include "gui/taskstrip.h"

#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace filetask {

// Runs the file-operation test from first window to hand-in. The constructor lays out the strip
// with its picture and makes the result window; readTasks fetches the task set, and
// prepareWorkFolder fills the student's folder from it. m_tasks joins the two steps, so the tasks
// have to be read before the folder is prepared. The hand-in ends either in BitBtnEndExamClick,
// once the result window has returned, or through scoreSaved when the score arrives after the
// window was closed; both lead to finishHandIn.
FormMain::FormMain(const QString& commandLine, QWidget* parent)
    : gui::TaskWindow({.windowClass = core::StationLink::fileTaskClass(),
                       .title = u"Windows 考试"_s,
                       .pos = QPoint(425, 435),
                       .notHandedIn = u"请先交卷 "_s},
                      commandLine, parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Strip);

    // Below the panel's visible height: never seen, it only carries the picture.
    ImageLogo = new QLabel(Strip->Panel);
    ImageLogo->setObjectName(u"ImageLogo"_s);
    ImageLogo->setGeometry(200, 40, 116, 41);
    ImageLogo->setPixmap(QPixmap::fromImage(core::picture::decodeJpeg(logoJpeg()).image));

    formShowJieGuo = new FormShowJieGuo(this);
    // A score stored after the student closed the result window ends the test by itself.
    connect(formShowJieGuo, &FormShowJieGuo::scoreSaved, this, [this] {
        // While the window is visible, exec() in BitBtnEndExamClick has not returned yet and the
        // finishing is left to it; without this check finishHandIn would run twice for one score.
        if (!formShowJieGuo->isVisible())
            finishHandIn();
    });
}

QByteArray FormMain::logoJpeg()
{
    // Drawn and encoded once, so the label and each prepared file get the same bytes.
    static const QByteArray jpeg = [] {
        QImage image(116, 41, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient sky(0, 0, 116, 41);
        sky.setColorAt(0, QColor(0x1e, 0x5a, 0xa8));
        sky.setColorAt(1, QColor(0xb7, 0xcf, 0xe3));
        p.fillRect(image.rect(), sky);
        // Four panes of a window.
        const QColor panes[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
        // i runs row by row: i = 3 is column 1, row 1, so its pane starts at x 21, y 21.
        for (int i = 0; i < 4; ++i)
            p.fillRect(8 + (i % 2) * 13, 7 + (i / 2) * 14, 12, 13, panes[i]);
        p.fillRect(40, 18, 68, 5, Qt::white);
        p.end();
        return core::picture::encodeJpeg(image, 80);
    }();
    return jpeg;
}

QStringList FormMain::readTasks()
{
    m_tasks = taskSetFromReply(gui::request(u"filetasks"_s));
    return m_tasks.titles;
}

bool FormMain::prepareWorkFolder()
{
    if (!enterWorkFolder())
        return false;
    const Workspace folder(WorkFolderPath);
    folder.prepare(preparationPlan(m_tasks.prepare), logoJpeg());
    return true;
}

void FormMain::BitBtnEndExamClick()
{
    if (!gui::Dialogs::confirm(this, u"你确定交卷吗？？？"_s))
        return;
    formShowJieGuo->StudentId = StudentId;
    formShowJieGuo->WorkFolder = WorkFolderPath;
    formShowJieGuo->exec();
    // Until the score is stored the test goes on; the result window has said why.
    if (formShowJieGuo->scoreStored())
        finishHandIn();
}

} // namespace filetask
