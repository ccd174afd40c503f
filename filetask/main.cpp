#include "formmain.h"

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
    QApplication::setApplicationName(QStringLiteral("FileTask"));
    QApplication::setApplicationVersion(QStringLiteral(TANDREL_VERSION));
    if (QApplication::arguments().contains(QStringLiteral("--version"))) {
        QTextStream(stdout) << QApplication::applicationName() << u' '
                            << QApplication::applicationVersion() << u'\n';
        return 0;
    }
    FormMain w(wholeCommandLine());
    w.show();
    if (w.ended())
        return w.connectionFailed() ? 1 : 0;
    return app.exec();
}
