// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace gui {

// Every file dialog of the suite goes through here; tests queue the names to "choose".
class FileDialogs
{
public:
    // An empty result means the dialog was cancelled.
    static QString openFileName(QWidget* parent, const QString& caption, const QString& filter,
                                const QString& defaultSuffix = {});
    static QString saveFileName(QWidget* parent, const QString& caption, const QString& presetName,
                                const QString& filter = {});

    // Test hook: the next dialog returns this name instead of showing ("" = cancelled).
    static void setNextFileName(const QString& name);
    static bool hasPendingNames();
    static void clearPendingNames();
};

} // namespace gui
