#pragma once

#include <QString>

namespace examdb {

// Loads the sample lab: a classroom row under `classroomKey`, one class of 30 students,
// typing texts and a small theory set. Throws core::SqlError.
void loadDemoLab(const QString& classroomKey);

} // namespace examdb
