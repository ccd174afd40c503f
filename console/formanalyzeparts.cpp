// SPDX-License-Identifier: GPL-3.0-or-later
#include "formanalyzeparts.h"

#include "gui/named.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace console {

// The navigator holds no position of its own. The owning page connects the four buttons, keeps the
// current index and passes it back through moveTo.
Navigator::Navigator(const char* name, QWidget* parent) : QWidget(parent)
{
    setObjectName(QLatin1StringView(name));
    auto button = [this](const char* n, const QString& caption, const QString& tip) {
        auto* b = gui::dialogButton(n, caption, this);
        b->setToolTip(tip);
        b->setFixedWidth(36);
        return b;
    };
    First = button("First", QStringLiteral("|◀"), QStringLiteral("第一题"));
    Prior = button("Prior", QStringLiteral("◀"), QStringLiteral("上一题"));
    Place = new QLabel(this);
    Place->setObjectName(QStringLiteral("Place"));
    Place->setAlignment(Qt::AlignCenter);
    Place->setMinimumWidth(70);
    Next = button("Next", QStringLiteral("▶"), QStringLiteral("下一题"));
    Last = button("Last", QStringLiteral("▶|"), QStringLiteral("最后一题"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The casts give the braced list a single element type, which the loop needs because the
    // buttons and the label are different classes.
    for (QWidget* w :
         {static_cast<QWidget*>(First), static_cast<QWidget*>(Prior), static_cast<QWidget*>(Place),
          static_cast<QWidget*>(Next), static_cast<QWidget*>(Last)})
        row->addWidget(w);
    // Starts as an empty list: all four buttons are disabled and the place is blank until the page
    // calls moveTo.
    setPlace(-1, 0);
}

// Positions count from 0 but are shown from 1: current 0 of 5 shows "1 / 5" with only Next and
// Last enabled. A current of -1 fails every test, which disables all the buttons.
void Navigator::setPlace(int current, int count)
{
    First->setEnabled(current > 0);
    Prior->setEnabled(current > 0);
    Next->setEnabled(current >= 0 && current + 1 < count);
    Last->setEnabled(current >= 0 && current + 1 < count);
    Place->setText(current < 0 ? QString() : QStringLiteral("%1 / %2").arg(current + 1).arg(count));
}

int Navigator::moveTo(int index, int count)
{
    // The empty list is handled apart because std::clamp needs a lower bound not above the upper
    // one. In a list of 5, index 7 becomes 4 and -1 becomes 0.
    const int current = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    setPlace(current, count);
    return current;
}

QPlainTextEdit* textBox(const char* name, QWidget* parent)
{
    auto* t = gui::named<QPlainTextEdit>(name, parent);
    t->setReadOnly(true);
    t->setLineWrapMode(QPlainTextEdit::NoWrap);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return t;
}

} // namespace console
