#include "gui/station.h"

#include "core/classroom.h"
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
    if (!connectAtStartup(window, stationConnectFailure(), &m_settings)) {
        m_connectionFailed = true;
        return false;
    }
    bool show = false;
    guarded(window, [&] { show = started(readClassroom()); });
    return show;
}

core::Record Station::readClassroom()
{
    return core::readClassroom(ADOQuerySystemset, m_settings.classroom);
}

} // namespace gui
