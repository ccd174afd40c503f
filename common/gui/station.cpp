#include "gui/station.h"

#include "core/classroom.h"
#include "core/dbworker.h"
#include "gui/await.h"
#include "gui/guard.h"
#include "gui/startup.h"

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

core::Record Station::readClassroom()
{
    core::Record room;
    await([&] { room = core::readClassroom(ADOQuerySystemset, m_settings.classroom); });
    return room;
}

} // namespace gui
