#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>

class QLabel;
class QPlainTextEdit;

namespace gui {

// The result window of an operation test: a blue read-only text filling the window, a red
// heading on white over its first lines, no caption, only the close box, centred on the screen
// whenever it is shown. Showing it runs FormShow, where the test grades and stores.
class ResultWindow : public QDialog
{
    Q_OBJECT
public:
    struct Look
    {
        QSize size;
        int textPixels = 14;
        QString heading;
        QRect headingGeometry;
    };
    ResultWindow(const Look& look, QWidget* parent);

    QPlainTextEdit* Memo;
    QLabel* StaticTextshuoming;

protected:
    void showEvent(QShowEvent* event) override;
    virtual void FormShow() = 0;
};

} // namespace gui
