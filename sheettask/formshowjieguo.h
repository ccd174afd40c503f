#pragma once

#include "gui/resultwindow.h"
#include "sheetgrading.h"

#include <QStringList>

#include <functional>

namespace core {
class RetryingWrite;
}

// The result window: grades the student's workbooks when it is first shown, shows the result
// and stores the per-task records and the score together. The result is fixed by that
// grading. Records and score that the server cannot take yet (the connection is lost) are
// tried again on a timer, and at once whenever the window is shown again; the lines say what
// is happening.
class FormShowJieGuo : public gui::ResultWindow
{
    Q_OBJECT
public:
    explicit FormShowJieGuo(QWidget* parent = nullptr);
    ~FormShowJieGuo() override;

    // Set by the main window before the window is shown; WorkFolder is the folder on disk.
    QString ClassroomKey;
    QString MarkId;
    QString StudentId;
    QString Grade;
    QString ClassName;
    QString WorkFolder;
    // Called with n before task n is graded: the main window advances its progress bar.
    std::function<void(int)> advance;
    // What LibreOffice made of the task's workbooks while the student worked.
    sheettask::OfficeSaves prepared;

    int TotalScore = 0;
    bool graded() const { return m_graded; }
    bool scoreStored() const { return m_stored; }

    // The first grading and the first try to store, as showing the window runs them.
    void FormShow() override;

signals:
    // Records and score are in the database, perhaps long after the window was closed.
    void scoreSaved();

private:
    void grade();
    void storeScore();
    void showLines(const QStringList& more = {}) override;

    QList<sheettask::SheetTask> m_tasks;
    sheettask::SheetResult m_result;
    core::RetryingWrite* m_write = nullptr;
    bool m_graded = false;
    bool m_stored = false;
};
