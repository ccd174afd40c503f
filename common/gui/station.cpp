// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/station.h"

#include "gui/await.h"
#include "net/service.h"
#include "gui/guard.h"
#include "gui/startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

namespace gui {

// Ties a program's start-up to the first time its main window is about to appear. The settings are
// loaded first because the exam service is configured from them, then the classroom row is fetched
// and handed to the caller's callback, whose answer decides whether the window shows. A lost
// connection or a refusal puts up a box and ends the start-up before the callback runs.
Station::Station(const QString& windowClass)
    : m_link(windowClass)
{
}

bool Station::allowsShow(QWidget* window, const std::function<bool(const QJsonObject&)>& started)
{
    return m_firstShow.allows([&] {
        m_ended = !startUp(window, started);
        return !m_ended;
    });
}

bool Station::startUp(QWidget* window, const std::function<bool(const QJsonObject&)>& started)
{
    m_settings = core::Settings::load();
    net::Service::instance().configure(m_settings, QCoreApplication::applicationName());
    QJsonObject room;
    try {
        room = readClassroom();
    } catch (const core::ConnectionLost& lost) {
        stationConnectionFailed(window, lost.text());
        // Set on this path alone: the task main turns it into exit code 1, while other ended
        // start-ups exit with 0.
        m_connectionFailed = true;
        return false;
    } catch (const core::Failure& f) {
        Dialogs::refuse(window, f.text());
        return false;
    }
    // Stays false if a failure cuts `started` short, so the window is then kept back.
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

QJsonObject Station::readClassroom()
{
    return request(QStringLiteral("classroom")).value(QStringLiteral("classroom")).toObject();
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
    // Raised after the window, so that the modal dialog ends up above the window it blocks.
    if (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog != window) {
        dialog->raise();
        dialog->activateWindow();
    }
}

} // namespace gui
