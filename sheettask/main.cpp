/*
 * Runs the spreadsheet test as a program of its own: --version prints and quits before a form
 * exists, otherwise FormMain is shown and the event loop runs.
 */
#include "formmain.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SheetTask"));
    QApplication::setApplicationVersion(QStringLiteral(TANDREL_VERSION));
    if (QApplication::arguments().contains(QStringLiteral("--version"))) {
        QTextStream(stdout) << QApplication::applicationName() << u' '
                            << QApplication::applicationVersion() << u'\n';
        return 0;
    }
    FormMain w;
    w.show();
    // A form that has already ended must not enter the event loop; 1 reports a failed connection.
    if (w.ended())
        return w.connectionFailed() ? 1 : 0;
    return app.exec();
}
