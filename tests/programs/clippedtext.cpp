// SPDX-License-Identifier: GPL-3.0-or-later
#include "clippedtext.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

namespace clipped {

namespace {

// Finds the controls whose text needs more room than they have. findClipped goes through the
// widgets below a window and picks a measure by their kind: labels and buttons have a helper each,
// a read-only line is measured in place, and read-only text boxes go to checkTextBox, which also
// asks whether they can scroll. Each text that does not fit becomes a Finding, which describe
// turns into a line for the test's report. The sizes are those of the moment, so the window has to
// be laid out before it is measured.
QString nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// Blanks at the end of a text show nothing, so cutting them off cuts nothing.
QString visible(const QString& text)
{
    // "ab" with two blanks after it goes from 4 to 2 and gives "ab"; a text of blanks alone
    // becomes empty. Blanks in front stay, since they push the text along.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// An exact fit passes: 80x16 fits into 80x16, while 81x16 does not. One dimension too large is
// enough.
bool exceeds(const QSize& needed, const QSize& has)
{
    return needed.width() > has.width() || needed.height() > has.height();
}

// The room a label draws its text in and the size the text needs there.
std::pair<QSize, QSize> labelMeasure(const QLabel* label)
{
    // contentsRect leaves out the frame but not the label's margin, so that comes off each side:
    // 100x20 with a margin of 2 leaves 96x16.
    QRect room = label->contentsRect();
    const int m = label->margin();
    room.adjust(m, m, -m, -m);
    // QLabel reports -1 while no indent is set; that counts as none here, or it would widen the
    // room.
    const int indent = label->indent() > 0 ? label->indent() : 0;
    room.setWidth(room.width() - indent);
    const QString text = visible(label->text());
    // An AutoText label decides by the look of its text, so the same question is asked here to
    // measure it as it is drawn.
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        // The document's default margin would be added to the size and make a label that fits look
        // too small.
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        // With a text width set the lines break there, and text that is too long shows as height;
        // without one it shows as width.
        if (label->wordWrap())
            doc.setTextWidth(room.width());
        return {doc.size().toSize(), room.size()};
    }
    int flags = Qt::TextExpandTabs;
    if (label->wordWrap())
        flags |= Qt::TextWordWrap;
    // With a buddy, the & before a shortcut letter is not drawn and takes no room; without one it
    // is drawn like any other character.
    if (label->buddy())
        flags |= Qt::TextShowMnemonic;
    const QFontMetrics fm(label->font());
    // The rectangle gives the width to wrap at and does not limit the result, which can come out
    // larger than the room.
    return {fm.boundingRect(QRect(QPoint(), room.size()), flags, text).size(), room.size()};
}

std::pair<QSize, QSize> buttonMeasure(const QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    // Anything that is neither a check box nor a radio button is measured as a push button. The
    // contents of those two leave out the indicator beside the text.
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(button))
        contents = QStyle::SE_RadioButtonContents;
    else if (const auto* push = qobject_cast<const QPushButton*>(button); push && push->isFlat())
        option.features |= QStyleOptionButton::Flat;
    QSize room = button->style()->subElementRect(contents, &option, button).size();
    // The icon and a gap of 4 pixels share the contents with the text: 100 wide with a 16 wide
    // icon leaves 80.
    if (!button->icon().isNull())
        room.setWidth(room.width() - button->iconSize().width() - 4);
    const QFontMetrics fm(button->font());
    return {fm.size(Qt::TextShowMnemonic, visible(button->text())), room};
}

// Text is cut only in a direction whose scroll bar is switched off. Content 300 wide in a view of
// 280 is a finding with the horizontal bar off, and none when the bar may appear.
void checkTextBox(const QString& window, QAbstractScrollArea* box, const QString& text,
                  const QSize& content, QList<Finding>* out)
{
    const QSize view = box->viewport()->size();
    const bool cutWide = box->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                         content.width() > view.width();
    const bool cutHigh = box->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                         content.height() > view.height();
    if (cutWide || cutHigh)
        out->append({window, nameOf(box), text, content, view});
}

} // namespace

QList<Finding> findClipped(const QWidget* window)
{
    QList<Finding> out;
    const QString windowName = nameOf(window);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // isVisibleTo leaves out controls on pages not in front, so the caller has to turn to each
        // page and measure again.
        if (!w->isVisibleTo(window) || w->width() <= 0 || w->height() <= 0)
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            if (label->text().isEmpty())
                continue;
            const auto [needed, has] = labelMeasure(label);
            if (exceeds(needed, has))
                out.append({windowName, nameOf(label), label->text(), needed, has});
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            if (button->text().isEmpty())
                continue;
            const auto [needed, has] = buttonMeasure(button);
            if (exceeds(needed, has))
                out.append({windowName, nameOf(button), button->text(), needed, has});
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w); plain && plain->isReadOnly()) {
            // Its document counts lines; its layout tells the pixels.
            const QAbstractTextDocumentLayout* layout = plain->document()->documentLayout();
            // The margin counts twice, above the first block and below the last; the blocks' pixel
            // heights are added to it.
            qreal height = 2 * plain->document()->documentMargin();
            for (QTextBlock b = plain->document()->begin(); b.isValid(); b = b.next())
                height += layout->blockBoundingRect(b).height();
            const QSize content(int(layout->documentSize().width()), int(height));
            checkTextBox(windowName, plain, plain->toPlainText(), content, &out);
        } else if (auto* rich = qobject_cast<QTextEdit*>(w); rich && rich->isReadOnly()) {
            checkTextBox(windowName, rich, rich->toPlainText(), rich->document()->size().toSize(),
                         &out);
        } else if (const auto* line = qobject_cast<const QLineEdit*>(w);
                   line && line->isReadOnly() && !line->text().isEmpty()) {
            QRect room = line->contentsRect();
            const QMargins m = line->textMargins();
            room = room.marginsRemoved(m).adjusted(2, 1, -2, -1); // the line's own padding
            const QFontMetrics fm(line->font());
            // A line edit does not wrap, so the whole text has to fit in one row.
            const QSize needed(fm.horizontalAdvance(line->text()), fm.height());
            if (exceeds(needed, room.size()))
                out.append({windowName, nameOf(line), line->text(), needed, room.size()});
        }
    }
    return out;
}

QString describe(const Finding& f)
{
    // Gives, for example, FormMain/Label1 "Name": needs 90x16, has 80x16.
    return QStringLiteral("%1/%2 \"%3\": needs %4x%5, has %6x%7")
        .arg(f.window, f.name, f.text)
        .arg(f.needed.width())
        .arg(f.needed.height())
        .arg(f.has.width())
        .arg(f.has.height());
}

} // namespace clipped
