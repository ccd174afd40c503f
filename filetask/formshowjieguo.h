// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "filerules.h"
#include "gui/resultwindow.h"

#include <QStringList>

class QJsonObject;
class QThread;
namespace net {
class RetryingRequest;
} // namespace net

namespace filetask {

// The result window: when it is first shown it lists the work folder and hands the listing in;
// the exam service grades it, stores the score and sends the result, which the window shows.
// The result is fixed by that listing. A listing the service cannot take yet is sent again on
// a timer, and at once whenever the window is shown again; the lines say what is happening.
// One the service refuses is made anew at the next showing. The window never waits on the
// service: it answers the student while the listing is on its way.
class FormShowJieGuo : public gui::ResultWindow
{
    Q_OBJECT
public:
    explicit FormShowJieGuo(QWidget* parent = nullptr);
    ~FormShowJieGuo() override;

    // Set by the main window before the window is shown; WorkFolder is the folder on disk.
    QString StudentId;
    QString WorkFolder;

    int TotalScore = 0;
    bool graded() const { return m_graded; }
    bool scoreStored() const { return m_stored; }
    // The folder is being listed, or the listing's try is under way.
    bool scoreTrying() const;

signals:
    // The score is in mark.mSystem, perhaps long after the window was closed.
    void scoreSaved();

private:
    void FormShow() override;
    void handIn();
    void gradingArrived(const QJsonObject& reply);

    net::RetryingRequest* m_write = nullptr;
    QThread* m_lister = nullptr; // reads the work folder, while it does
    Listing m_listing;
    QString m_token; // empty: no listing made yet
    bool m_graded = false;
    bool m_stored = false;
};

} // namespace filetask
