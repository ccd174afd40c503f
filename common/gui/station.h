// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings.h"
#include "core/stationlink.h"
#include "gui/firstshow.h"

#include <QJsonObject>

#include <functional>

class QWidget;

namespace gui {

// What the student client, FileTask and SheetTask share: the window class they announce, and
// the start-up their main window runs as it first appears (settings, the exam service, the
// lab's classroom row as the service gives it).
class Station
{
public:
    explicit Station(const QString& windowClass);

    // For the main window's setVisible(true). The first call runs the start-up: a service that
    // cannot be reached shows the stations' box, a refusal (a classroom the service does not
    // know) or a failure in `started` its box, and the window never shows; otherwise `started`
    // gets the classroom row and says whether the window shows. Later calls repeat the answer.
    bool allowsShow(QWidget* window, const std::function<bool(const QJsonObject&)>& started);

    // The start-up ended the program: the window never shows.
    bool ended() const { return m_ended; }
    bool connectionFailed() const { return m_connectionFailed; }

    // Whether this program holds its window class; a second start of it does not.
    bool isAnnounced() const { return m_link.isAnnounced(); }
    // Brings `window` to the front when a second start of the program sends the restore
    // message, before it ends.
    void raiseOnRestore(QWidget* window);

    const core::Settings& settings() const { return m_settings; }
    const QString& classroomKey() const { return m_settings.classroom; }
    core::StationLink& link() { return m_link; }
    const core::StationLink& link() const { return m_link; }

    // The lab's classroom row as it is now (read its fields with net::text). Throws
    // core::Failure.
    QJsonObject readClassroom();

private:
    bool startUp(QWidget* window, const std::function<bool(const QJsonObject&)>& started);

    core::StationLink m_link;
    core::Settings m_settings;
    FirstShow m_firstShow;
    bool m_ended = false;
    bool m_connectionFailed = false;
};

// Un-minimises a shown window, raises it and makes it the active one; a dialog open in front of
// it comes along.
void bringToFront(QWidget* window);

} // namespace gui
