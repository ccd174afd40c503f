// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/filedialogs.h"

#include <QFileDialog>

namespace gui {

namespace {

// Gets file names from a queue of prepared answers or, when that is empty, from a real dialog.
// openFileName() and saveFileName() draw on the same static queue, so names are used up in the
// order they were added, whichever kind of dialog asks next.
QStringList& pending()
{
    static QStringList names;
    return names;
}

} // namespace

void FileDialogs::setNextFileName(const QString& name)
{
    pending().append(name);
}

bool FileDialogs::hasPendingNames()
{
    return !pending().isEmpty();
}

void FileDialogs::clearPendingNames()
{
    pending().clear();
}

QString FileDialogs::openFileName(QWidget* parent, const QString& caption, const QString& filter,
                                  const QString& defaultSuffix)
{
    // The name is taken off the queue and returned unchecked; filter and suffix are not applied to
    // it.
    if (!pending().isEmpty())
        return pending().takeFirst();
    QFileDialog d(parent, caption, QString(), filter);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    // Allows one existing file, so the first selected name is the whole choice.
    d.setFileMode(QFileDialog::ExistingFile);
    d.setDefaultSuffix(defaultSuffix);
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first()
                                                                         : QString();
}

QString FileDialogs::saveFileName(QWidget* parent, const QString& caption,
                                  const QString& presetName, const QString& filter)
{
    if (!pending().isEmpty())
        return pending().takeFirst();
    QFileDialog d(parent, caption, QString(), filter);
    d.setAcceptMode(QFileDialog::AcceptSave);
    // Only a proposal: the user can still change the name.
    d.selectFile(presetName);
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first()
                                                                         : QString();
}

} // namespace gui
