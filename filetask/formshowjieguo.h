// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/resultwindow.h"

#include <QStringList>

namespace core {
class RetryingWrite;
}

namespace filetask {

// The result window: grades the work folder when it is first shown, shows the result and
// stores the score. The result is fixed by that grading. A score the server cannot take yet
// is tried again on a timer, and at once whenever the window is shown again; the lines say
// what is happening.
class FormShowJieGuo : public gui::ResultWindow
{
    Q_OBJECT
public:
    explicit FormShowJieGuo(QWidget* parent = nullptr);
    ~FormShowJieGuo() override;

    // Set by the main window before the window is shown; WorkFolder is the folder on disk.
    QString ClassroomKey;
    QString MarkId;
    QString WorkFolder;

    int TotalScore = 0;
    bool graded() const { return m_graded; }
    bool scoreStored() const { return m_stored; }
    // The score's write is on the database worker.
    bool scoreTrying() const;

signals:
    // The score is in mark.mSystem, perhaps long after the window was closed.
    void scoreSaved();

private:
    void FormShow() override;
    void grade();
    void storeScore();

    core::RetryingWrite* m_write = nullptr;
    bool m_graded = false;
    bool m_stored = false;
};

} // namespace filetask
