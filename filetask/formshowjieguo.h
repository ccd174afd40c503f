// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/resultwindow.h"

#include <QStringList>

namespace net {
class RetryingRequest;
struct Result;
} // namespace net

namespace filetask {

// The result window: when it is first shown it reads the tasks from the exam service, grades
// the work folder, shows the result and stores the score. The result is fixed by that grading.
// A score the service cannot take yet is tried again on a timer, and at once whenever the
// window is shown again; the lines say what is happening. The window never waits on the
// service: it answers the student while the tasks or the score are on their way.
class FormShowJieGuo : public gui::ResultWindow
{
    Q_OBJECT
public:
    explicit FormShowJieGuo(QWidget* parent = nullptr);
    ~FormShowJieGuo() override;

    // Set by the main window before the window is shown; WorkFolder is the folder on disk.
    QString StudentId;
    QString WorkFolder;

    int TotalScore = 0;
    bool graded() const { return m_graded; }
    bool scoreStored() const { return m_stored; }
    // The tasks are on their way, or the score's try is.
    bool scoreTrying() const;

signals:
    // The score is in mark.mSystem, perhaps long after the window was closed.
    void scoreSaved();

private:
    void FormShow() override;
    void readTasks();
    void tasksRead(const net::Result& reply);
    void storeScore();

    net::RetryingRequest* m_write = nullptr;
    bool m_reading = false;
    bool m_graded = false;
    bool m_stored = false;
};

} // namespace filetask
