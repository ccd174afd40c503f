// SPDX-License-Identifier: GPL-3.0-or-later
// The main of FileTask and SheetTask.
#include "gui/taskmain.h"
#include "core/stationlink.h"
#include "gui/taskwindow.h"

#include <QApplication>
#include <QTextStream>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The mark id is read from the end of the command line as the system wrote it.
QString wholeCommandLine()
{
#ifdef Q_OS_WIN
    return QString::fromWCharArray(GetCommandLineW());
#else
    return QCoreApplication::arguments().join(u' ');
#endif
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const gui::TaskProgram program = gui::taskProgram();
    QApplication::setApplicationName(program.name);
    QApplication::setApplicationVersion(QStringLiteral(TANDREL_VERSION));
    if (QApplication::arguments().contains(QStringLiteral("--version"))) {
        QTextStream(stdout) << QApplication::applicationName() << u' '
                            << QApplication::applicationVersion() << u'\n';
        return 0;
    }
    // One test of a kind per user: a second start brings the first to the front and ends before
    // it reads the settings, asks the exam service or touches the work folder.
    if (core::StationLink::post(program.windowClass, core::RestoreClientMessage))
        return 0;
    const std::unique_ptr<gui::TaskWindow> w = program.window(wholeCommandLine());
    // Started at the same moment as another, which took the class first.
    if (!w->isAnnounced() &&
        core::StationLink::post(program.windowClass, core::RestoreClientMessage))
        return 0;
    w->show();
    if (w->ended())
        return w->connectionFailed() ? 1 : 0;
    return app.exec();
}
