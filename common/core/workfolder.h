// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace core {

// The work folder of a student's name: one folder directly under the drive's folder. Empty
// when the name cannot be one: empty, "." or "..", or holding a path separator, a drive colon
// or a control character, so that no name leads anywhere else.
QString workFolder(const QString& driveFolder, const QString& name);

// Removes a folder with everything in it, without ever following a link: a link found inside,
// or the folder itself being a link, goes as a link and what it points to stays. A path that
// is neither a folder nor a link is left alone. False when something could not be removed.
bool removeFolderTree(const QString& folder);

} // namespace core
