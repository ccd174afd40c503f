#include "formmain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("student"));
    FormMain w;
    w.showMaximized();
    if (w.connectionFailed())
        return 1;
    return app.exec();
}
