// SPDX-License-Identifier: GPL-3.0-or-later
#include "formmain.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("invigilator"));
    QApplication::setApplicationVersion(QStringLiteral(TANDREL_VERSION));
    if (QApplication::arguments().contains(QStringLiteral("--version"))) {
        QTextStream(stdout) << QApplication::applicationName() << u' '
                            << QApplication::applicationVersion() << u'\n';
        return 0;
    }
    console::FormMain w;
    w.show();
    if (w.connectionFailed())
        return 1;
    return app.exec();
}
