#include "formmain.h"

#include "core/classroom.h"
#include "gui/fonts.h"
#include "gui/guard.h"
#include "gui/startup.h"

FormMain::FormMain(QWidget* parent) : QWidget(parent), ADOQuerySystemset(core::classroomSql())
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Excel考试"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFont(gui::songFont(12));
    resize(509, 176);
}

void FormMain::setVisible(bool visible)
{
    if (visible && !m_firstShow.allows([this] {
            FormShow();
            return !m_connectionFailed;
        }))
        return;
    QWidget::setVisible(visible);
}

void FormMain::FormShow()
{
    core::Settings settings;
    if (!gui::connectAtStartup(this, gui::stationConnectFailure(), &settings)) {
        m_connectionFailed = true;
        return;
    }
    ClassroomKey = settings.classroom;
    gui::guarded(this, [this] {
        TestDisk =
            core::readClassroom(ADOQuerySystemset, ClassroomKey).text(QStringLiteral("testdisk"));
    });
}
