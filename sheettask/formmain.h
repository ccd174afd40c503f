#pragma once

#include "gui/station.h"

#include <QWidget>

// The task strip of SheetTask.
class FormMain : public QWidget
{
    Q_OBJECT
public:
    explicit FormMain(QWidget* parent = nullptr);

    QString ClassroomKey;
    QString TestDisk;
    // True when start-up ended the program; the window then never shows.
    bool ended() const { return m_station.ended(); }
    bool connectionFailed() const { return m_station.connectionFailed(); }

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Brings the student client back, which minimised itself to start this test.
    static void restoreClient();

    gui::Station m_station;
};
