#include "formmain.h"

#include "core/classroom.h"
#include "gui/fonts.h"
#include "gui/guard.h"
#include "gui/startup.h"

FormMain::FormMain(QWidget* parent) : QWidget(parent), ADOQuerySystemset(core::classroomSql())
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("电脑考试"));
    setFont(gui::songFont(16));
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
    context.ClassroomKey = settings.classroom;
    gui::guarded(this, [this] {
        const core::Record row = core::readClassroom(ADOQuerySystemset, context.ClassroomKey);
        context.Grade = row.text(QStringLiteral("nowGrade"));
        context.ClassName = row.text(QStringLiteral("nowClass"));
        context.ExamName = row.text(QStringLiteral("nowExam"));
        context.TestDisk = row.text(QStringLiteral("testdisk"));
    });
}
