#include "formmain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("FileTask"));
    FormMain w;
    w.show();
    if (w.ended())
        return w.connectionFailed() ? 1 : 0;
    return app.exec();
}
