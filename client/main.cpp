// SPDX-License-Identifier: GPL-3.0-or-later
#include "formlogin.h"
#include "formmain.h"

#include <QApplication>
#include <QEvent>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

// Prints "window<TAB>shown" once, when the first window it watches has shown and the event
// loop that waits for the student runs.
class ShownReport : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !m_reported) {
            m_reported = true;
            QTimer::singleShot(0, [] {
                std::fprintf(stderr, "window\tshown\n");
                std::fflush(stderr); // a pipe may buffer it, as on Windows
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("student"));
    QApplication::setApplicationVersion(QStringLiteral(TANDREL_VERSION));
    if (QApplication::arguments().contains(QStringLiteral("--version"))) {
        QTextStream(stdout) << QApplication::applicationName() << u' '
                            << QApplication::applicationVersion() << u'\n';
        return 0;
    }
    // One client per machine and user: a second start brings the first one back and ends.
    const QString clientClass = core::StationLink::clientClass();
    if (core::StationLink::exists(clientClass)) {
        core::StationLink::post(clientClass, core::RestoreClientMessage);
        return 0;
    }
    client::FormMain w;
    if (!w.isAnnounced() && core::StationLink::post(clientClass, core::RestoreClientMessage))
        return 0;
    // Scripted runs, which print the boxes (TANDREL_DIALOGS=stderr), learn when a window is up
    // and waiting for the student: the start-up benchmark times it. The login window waits
    // within the main window's show.
    ShownReport shown;
    if (qEnvironmentVariable("TANDREL_DIALOGS") == u"stderr") {
        w.installEventFilter(&shown);
        w.formLogin->installEventFilter(&shown);
    }
    w.showMaximized();
    if (w.ended())
        return w.connectionFailed() ? 1 : 0;
    return app.exec();
}
