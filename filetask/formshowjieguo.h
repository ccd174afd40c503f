#pragma once

#include "core/sql.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;

// The result window: grades the work folder when it is shown, shows the result and stores
// the score. The result is fixed by the first grading; showing the window again after the
// score could not be stored shows the same result and tries to store it again.
class FormShowJieGuo : public QDialog
{
    Q_OBJECT
public:
    explicit FormShowJieGuo(QWidget* parent = nullptr);

    // Set by the main window before the window is shown; WorkFolder is the folder on disk.
    QString ClassroomKey;
    QString MarkId;
    QString WorkFolder;

    QPlainTextEdit* Memo;
    QLabel* StaticTextshuoming;

    int TotalScore = 0;
    bool graded() const { return m_graded; }
    bool scoreStored() const { return m_stored; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void grade();
    void storeScore();
    void showLines(const QStringList& more = {});

    core::Statement ADOQWinTest;
    core::Statement ADOQueryMark;
    QStringList m_lines;
    bool m_graded = false;
    bool m_stored = false;
};
