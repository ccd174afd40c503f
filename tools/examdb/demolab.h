// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace examdb {

// Loads the sample lab: a classroom row under `classroomKey`, one class of 30 students,
// typing texts, and a theory set, a file-operation set and a spreadsheet set imported from
// workbooks written into `bankFolder` (a temporary folder when empty), where a teacher can
// import them again. Throws core::Failure.
void loadDemoLab(const QString& classroomKey, const QString& bankFolder = {});

} // namespace examdb
