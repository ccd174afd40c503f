#pragma once

#include "core/sql.h"
#include "gui/firstshow.h"

#include <QWidget>

// The task strip of SheetTask.
class FormMain : public QWidget
{
    Q_OBJECT
public:
    explicit FormMain(QWidget* parent = nullptr);

    QString ClassroomKey;
    QString TestDisk;
    bool connectionFailed() const { return m_connectionFailed; }

    void setVisible(bool visible) override;

private:
    void FormShow();

    core::Statement ADOQuerySystemset;
    gui::FirstShow m_firstShow;
    bool m_connectionFailed = false;
};
