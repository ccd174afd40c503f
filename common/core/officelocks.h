#pragma once

#include <QString>

namespace core::platform {

// The lock file that an office program keeps beside a workbook while it has it open, or the
// empty text when there is none. A workbook that is open may differ from what its file
// holds, so whoever reads the file should ask for it to be closed first.
//  - LibreOffice: ".~lock.NAME#"
//  - Excel: "~$NAME", or for a name of eight characters or more "~$" in place of the
//    name's first two characters.
QString officeLockFile(const QString& workbook);

} // namespace core::platform
