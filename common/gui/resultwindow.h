// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
namespace net {
class RetryingRequest;
}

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
    // Shows m_lines with `more` after them.
    void showLines(const QStringList& more = {});
    // Says below the result while `request` waits for the exam service, and when the service
    // refused it; troubled() then stays true, so that the final store can say it made it.
    void reportTrouble(net::RetryingRequest* request);
    bool troubled() const { return m_troubled; }

    // The result as the test last made it.
    QStringList m_lines;

private:
    bool m_troubled = false;
};

} // namespace gui
