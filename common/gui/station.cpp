// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/station.h"

#include "core/classroom.h"
#include "core/dbworker.h"
#include "gui/await.h"
#include "gui/guard.h"
#include "gui/startup.h"

#include <QApplication>
#include <QWidget>

namespace gui {

Station::Station(const QString& windowClass)
    : m_link(windowClass), ADOQuerySystemset(core::classroomSql())
{
}

bool Station::allowsShow(QWidget* window, const std::function<bool(const core::Record&)>& started)
{
    return m_firstShow.allows([&] {
        m_ended = !startUp(window, started);
        return !m_ended;
    });
}

bool Station::startUp(QWidget* window, const std::function<bool(const core::Record&)>& started)
{
    // The connection is the worker's: the window never waits on the network.
    m_settings = core::Settings::load();
    core::worker::configure(m_settings);
    bool connected = false;
    core::Record room;
    if (!guarded(window, [&] {
            await([&] {
                connected = core::worker::connected();
                if (connected)
                    room = core::readClassroom(ADOQuerySystemset, m_settings.classroom);
            });
        }))
        return false;
    if (!connected) {
        stationConnectionFailed(window, core::worker::connectError());
        m_connectionFailed = true;
        return false;
    }
    bool show = false;
    guarded(window, [&] { show = started(room); });
    return show;
}

void Station::raiseOnRestore(QWidget* window)
{
    QObject::connect(&m_link, &core::StationLink::messageReceived, window, [window](int message) {
        if (message == core::RestoreClientMessage)
            bringToFront(window);
    });
}

core::Record Station::readClassroom()
{
    core::Record room;
    await([&] { room = core::readClassroom(ADOQuerySystemset, m_settings.classroom); });
    return room;
}

void bringToFront(QWidget* window)
{
    // A window still starting up, or one that never showed, stays as it is.
    if (!window->isVisible())
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
    if (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog != window) {
        dialog->raise();
        dialog->activateWindow();
    }
}

} // namespace gui
