#include "formmain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SheetTask"));
    FormMain w;
    w.show();
    if (w.connectionFailed())
        return 1;
    return app.exec();
}
