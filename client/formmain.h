#pragma once

#include "clientcontext.h"
#include "core/sql.h"
#include "gui/firstshow.h"

#include <QWidget>

// The student client's main window.
class FormMain : public QWidget
{
    Q_OBJECT
public:
    explicit FormMain(QWidget* parent = nullptr);

    ClientContext context;
    bool connectionFailed() const { return m_connectionFailed; }

    void setVisible(bool visible) override;

private:
    void FormShow();

    core::Statement ADOQuerySystemset;
    gui::FirstShow m_firstShow;
    bool m_connectionFailed = false;
};
