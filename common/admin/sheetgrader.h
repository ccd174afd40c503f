// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings.h"

#include <QObject>
#include <QThread>

namespace admin {

// The console's grading of spreadsheet hand-ins: a thread of its own with its own connection
// grades each hand-in as it arrives (sheets::HandInWatch), so the window never waits.
class SheetGrader : public QObject
{
    Q_OBJECT
public:
    explicit SheetGrader(QObject* parent = nullptr);
    // Waits for a grading in progress to end.
    ~SheetGrader() override;

    // Starts the thread, which opens its connection from `settings`; again: nothing.
    void start(const core::Settings& settings);
    void stop();
    bool isRunning() const { return m_thread.isRunning(); }

signals:
    void graded(qint64 hid, const QString& studentId, int total);
    void failed(qint64 hid, const QString& text);

private:
    QThread m_thread;
};

} // namespace admin
