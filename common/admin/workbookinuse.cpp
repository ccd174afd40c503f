// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/workbookinuse.h"

#include "core/officelocks.h"

#include <QDir>
#include <QFileInfo>

namespace admin {

// Turns the lock file that a spreadsheet program keeps beside an open workbook into the message
// refusing its import; without a lock file the text is empty.
QString workbookInUse(const QString& path)
{
    const QString lock = core::platform::officeLockFile(path);
    if (lock.isEmpty())
        return {};
    return QStringLiteral("工作簿“%1”正在被表格程序打开（旁边有它的锁定文件“%2”），导入的会是它"
                          "上次保存的内容。请先保存并关闭这个工作簿，再导入。如果表格程序已经"
                          "关闭，请删除这个锁定文件。")
        .arg(QDir::toNativeSeparators(path), QFileInfo(lock).fileName());
}

} // namespace admin
