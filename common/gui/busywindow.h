#pragma once

#include <QWidget>

namespace gui {

// While rows are read or written a window keeps painting its progress, but its buttons
// must not start a second import or export inside the first.
class BusyWindow
{
public:
    explicit BusyWindow(QWidget* w) : m_w(w) { m_w->setEnabled(false); }
    ~BusyWindow() { m_w->setEnabled(true); }
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

private:
    QWidget* m_w;
};

} // namespace gui
