// SPDX-License-Identifier: GPL-3.0-or-later
#include "formaudit.h"

#include "admin/audit.h"
#include "admin/testrecords.h"
#include "gui/fonts.h"
#include "gui/guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace console {

// Shows one student's audit entries in a grid and, below it, the test records as text. The
// constructor only builds the empty widgets; showStudent reads both lists, and only when both
// reads have succeeded does it replace what the grid, the text and the label show. Nothing here
// writes back.
FormAudit::FormAudit(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAudit"));
    setWindowTitle(QStringLiteral("查看记录"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setFont(gui::songFont(14));
    resize(900, 560);

    LabelStudent = new QLabel(this);
    LabelStudent->setObjectName(QStringLiteral("LabelStudent"));
    // The seven headings and the seven cells that showStudent builds for a row pair up by
    // position, so a new column has to be added in both places.
    GridRecord = new QTableWidget(0, 7, this);
    GridRecord->setObjectName(QStringLiteral("GridRecord"));
    GridRecord->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("计算机地址"),
                                           QStringLiteral("数据库登录"), QStringLiteral("程序"),
                                           QStringLiteral("项目"), QStringLiteral("原值"),
                                           QStringLiteral("新值")});
    GridRecord->verticalHeader()->hide();
    GridRecord->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridRecord->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridRecord->horizontalHeader()->setStretchLastSection(true);
    MemoTests = new QPlainTextEdit(this);
    MemoTests->setObjectName(QStringLiteral("MemoTests"));
    MemoTests->setReadOnly(true);
    ButtonClose = new QPushButton(QStringLiteral("关闭"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelStudent);
    // Stretches of 3 and 2 share the spare height, so the grid gets three fifths of it and the
    // text two fifths.
    layout->addWidget(GridRecord, 3);
    layout->addWidget(MemoTests, 2);
    layout->addLayout(buttons);
}

bool FormAudit::showStudent(int sid, const QString& exam, const QString& who)
{
    QList<admin::audit::Entry> rows;
    QList<admin::testrecords::Record> tests;
    // Both reads fill locals inside one guarded call, so a failure in either leaves the previous
    // contents of the window untouched.
    if (!gui::guarded(this, [&] {
            rows = admin::audit::entries(exam, sid);
            tests = admin::testrecords::of(exam, sid);
        }))
        return false;
    // Going through zero rows drops the items of the student shown before.
    GridRecord->setRowCount(0);
    GridRecord->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const admin::audit::Entry& e = rows.at(r);
        const QStringList cells{
            e.at,       e.clientAddr, e.login, e.app, admin::audit::columnCaption(e),
            e.oldValue, e.newValue};
        for (int c = 0; c < cells.size(); ++c)
            GridRecord->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    // Widths are measured from the contents, so this comes after the cells are filled.
    GridRecord->resizeColumnsToContents();
    QStringList text;
    // The empty string after each record becomes a blank line between records. Records A and B
    // join as "A\n\nB\n", and trimmed() takes off the last line break.
    for (const admin::testrecords::Record& r : std::as_const(tests))
        text << admin::testrecords::describe(r) << QString();
    MemoTests->setPlainText(tests.isEmpty() ? QStringLiteral("还没有打字和 Windows 操作考试的记录")
                                            : text.join(u'\n').trimmed());
    // The wording depends on the audit entries alone: a student with test records but no entries
    // still gets the "no record" label.
    LabelStudent->setText(
        rows.isEmpty()
            ? QStringLiteral("%1，考试 %2：还没有记录").arg(who, exam)
            : QStringLiteral("%1，考试 %2：%3 条记录，从早到晚").arg(who, exam).arg(rows.size()));
    return true;
}

} // namespace console
