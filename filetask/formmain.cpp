#include "formmain.h"

#include "gui/fonts.h"

#include <QCloseEvent>

FormMain::FormMain(QWidget* parent) : QWidget(parent), m_station(core::StationLink::fileTaskClass())
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Windows 考试"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFont(gui::songFont(12));
    resize(509, 176);
}

void FormMain::setVisible(bool visible)
{
    if (visible && !m_station.allowsShow(this, [this](const core::Record& row) {
            ClassroomKey = m_station.classroomKey();
            TestDisk = row.text(QStringLiteral("testdisk"));
            return true;
        })) {
        restoreClient();
        return;
    }
    QWidget::setVisible(visible);
}

void FormMain::closeEvent(QCloseEvent* event)
{
    restoreClient();
    event->accept();
}

void FormMain::restoreClient()
{
    core::StationLink::post(core::StationLink::clientClass(), core::RestoreClientMessage);
}
