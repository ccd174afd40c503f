// SPDX-License-Identifier: GPL-3.0-or-later
#include "paperrules.h"

#include "net/service.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace client::paper {

namespace {

// Holds the rules of the theory paper apart from its widgets: it reads a row into a Question,
// words the texts shown for it and computes where its boxes go. The Question from questionFrom()
// feeds the text functions, blanksOf() and answeredWrongly(), while pickOptionOrder() supplies the
// order in which choiceText() prints the options. Layout keeps a running top coordinate and the
// types that already have a heading, so place() has to be called in paper order, placePicture()
// right after the place() of its question, and closingLine() last.
const QString kLetters = QStringLiteral("ABCD");

int columnOf(QChar letter)
{
    // Gives -1 for a letter outside ABCD. choiceText() uses the result as an index unchecked, so
    // an order may hold these four letters only.
    return int(kLetters.indexOf(letter));
}

} // namespace

Type typeOf(const QString& ntype)
{
    const QString t = ntype.trimmed();
    if (t == u"0")
        return Type::Single;
    if (t == u"1")
        return Type::Multiple;
    if (t == u"2")
        return Type::TrueFalse;
    if (t == u"3")
        return Type::FillIn;
    // Unknown and empty types end here; such a question gets no boxes from Layout::place() and no
    // caption or heading.
    return Type::Other;
}

Question questionFrom(const QJsonObject& row)
{
    Question q;
    q.eid = net::text(row, u"Eid"_s);
    q.type = typeOf(net::text(row, u"ntype"_s));
    q.title = net::text(row, u"title"_s);
    for (int i = 0; i < 4; ++i)
        q.columns[i] = net::text(row, QString(kLetters.at(i)));
    q.blanks = net::text(row, u"blanks"_s);
    q.answer = net::text(row, u"answer"_s);
    q.score = net::text(row, u"score"_s);
    const QString answerColumns[4] = {u"studentAnswer"_s, u"studentAnswer2"_s, u"studentAnswer3"_s,
                                      u"studentAnswer4"_s};
    for (int i = 0; i < 4; ++i) {
        const QJsonValue v = net::value(row, answerColumns[i]);
        // Skipping null and absent columns keeps a question never answered distinct from one whose
        // stored answer is an empty text.
        if (!v.isNull() && !v.isUndefined())
            q.stored[i] = net::text(row, answerColumns[i]);
    }
    const QJsonValue pic = net::value(row, u"pic"_s);
    if (pic.isString())
        q.pic = QByteArray::fromBase64(pic.toString().toLatin1());
    return q;
}

const QStringList& optionOrders()
{
    // The orders beginning with C come before those beginning with B.
    static const QStringList orders = {
        QStringLiteral("ABCD"), QStringLiteral("ABDC"), QStringLiteral("ACBD"),
        QStringLiteral("ACDB"), QStringLiteral("ADBC"), QStringLiteral("ADCB"),
        QStringLiteral("CABD"), QStringLiteral("CADB"), QStringLiteral("CBAD"),
        QStringLiteral("CBDA"), QStringLiteral("CDAB"), QStringLiteral("CDBA"),
        QStringLiteral("BACD"), QStringLiteral("BADC"), QStringLiteral("BCAD"),
        QStringLiteral("BCDA"), QStringLiteral("BDAC"), QStringLiteral("BDCA"),
        QStringLiteral("DABC"), QStringLiteral("DACB"), QStringLiteral("DBAC"),
        QStringLiteral("DBCA"), QStringLiteral("DCAB"), QStringLiteral("DCBA")};
    return orders;
}

QString pickOptionOrder(bool showAnswerMode, QRandomGenerator& random)
{
    // The answer text names the columns by letter, so the options must stand in their own order
    // when the answer is shown beside them.
    if (showAnswerMode)
        return kLetters;
    return optionOrders().at(int(random.bounded(quint32(optionOrders().size()))));
}

QString multipleAnswer(const QString& tickedLetters)
{
    QString out;
    // Walking kLetters rather than the ticks puts the answer in a fixed order without repeats:
    // ticks "CA" give "AC". Other characters are dropped.
    for (const QChar letter : kLetters) {
        if (tickedLetters.contains(letter))
            out.append(letter);
    }
    return out;
}

std::array<bool, 4> blanksOf(const Question& q)
{
    std::array<bool, 4> blanks{};
    // A blank exists if its column holds text or if its letter is listed in blanks. With empty
    // columns and blanks "BD", the second and fourth are true.
    for (int i = 0; i < 4; ++i)
        blanks[i] = !q.columns[i].isEmpty() || q.blanks.contains(kLetters.at(i));
    return blanks;
}

std::array<QVariant, 4> fillInValues(const std::array<bool, 4>& blanks,
                                     const std::array<QString, 4>& texts)
{
    std::array<QVariant, 4> values;
    for (int i = 0; i < 4; ++i) {
        // A position without a blank keeps an invalid QVariant, whereas a blank the student left
        // empty gets an empty string.
        if (blanks[i])
            values[i] = texts[i].trimmed();
    }
    return values;
}

QString choiceText(int number, const Question& q, const QString& order, bool showAnswerMode)
{
    QStringList lines{QString::number(number) + u'.' + q.title};
    // The printed letters always run A to D; only the contents move. With order "CABD", line A
    // shows column C and line B column A.
    for (int k = 0; k < 4; ++k)
        lines.append(QString(kLetters.at(k)) + QStringLiteral(". ") +
                     q.columns[columnOf(order.at(k))]);
    if (showAnswerMode) {
        const QString lead = q.type == Type::Multiple ? QStringLiteral("       本题答案")
                                                      : QStringLiteral("        本题答案");
        lines.append(lead + q.answer);
    }
    return lines.join(u'\n');
}

QString trueFalseText(int number, const Question& q, bool showAnswerMode)
{
    QString text = QString::number(number) + u'.' + q.title;
    if (showAnswerMode)
        text += QStringLiteral("\n      本题答案") + q.answer;
    return text;
}

QString fillInText(int number, const Question& q, bool showAnswerMode)
{
    QStringList lines{QString::number(number) + u'.' + q.title};
    if (showAnswerMode) {
        lines.append(QStringLiteral("       本题答案"));
        for (int i = 0; i < 4; ++i) {
            // Empty columns are skipped but keep their number, so answers in columns A and C are
            // listed as 1 and 3.
            if (!q.columns[i].isEmpty())
                lines.append(QStringLiteral("       %1、 ").arg(i + 1) + q.columns[i]);
        }
    }
    return lines.join(u'\n');
}

bool answeredWrongly(const Question& q)
{
    if (q.type == Type::FillIn)
        return q.columns[0] != q.storedText(0);
    return q.storedText(0) != q.answer;
}

int lineCount(const QString& text)
{
    // An empty text counts as one line.
    return int(text.count(u'\n')) + 1;
}

QString groupCaption(int number, const Question& q)
{
    const QString n = QString::number(number);
    switch (q.type) {
    case Type::Single:
        return n + QStringLiteral(".单选") + q.score + QStringLiteral("分");
    case Type::Multiple:
        return n + QStringLiteral(".多选") + q.score + QStringLiteral("分");
    case Type::TrueFalse:
        return n + QStringLiteral("题") + q.score + QStringLiteral("分");
    case Type::FillIn:
        return n + QStringLiteral(". 题的答案请按顺序输入下面文本框    每空 ") + q.score +
               QStringLiteral("分");
    case Type::Other:
        break;
    }
    return {};
}

QString headingText(Type t)
{
    switch (t) {
    case Type::Single:
        return QStringLiteral("单项选择题,请在右边输入正确答案");
    case Type::Multiple:
        return QStringLiteral("不定项选择题,请在右边输入正确答案");
    case Type::TrueFalse:
        return QStringLiteral("判断题,请在右边选择答案");
    case Type::FillIn:
        return QStringLiteral("填空题目");
    case Type::Other:
        break;
    }
    return {};
}

QString closingText()
{
    return QStringLiteral("试卷到此结束，请认真复查，等待老师收卷") + QString(12, u'.') +
           QString(10, u' ') + QStringLiteral("\r\r");
}

QString captionText()
{
    return QStringLiteral("理论考试");
}

QString pendingText(int count)
{
    return QStringLiteral("网络中断，有 %1 道题的答案尚未保存，正在重试……").arg(count);
}

QString pendingCloseQuestion(int count)
{
    return QStringLiteral("网络中断，还有 %1 道题的答案尚未保存到服务器。\n"
                          "关闭试卷后，程序仍会在后台继续保存这些答案。\n\n确实要关闭试卷吗？")
        .arg(count);
}

Block Layout::place(Type t)
{
    Block b;
    // The tables are indexed by int(t), so their entries must follow the order of the Type
    // enumerators. Other has no entry and has to return before the index is used.
    const int headingOffset[] = {100, 180, 200, 180};
    const int headingAdvance[] = {0, 80, 160, 80};
    const int advance[] = {150, 150, 80, 300};
    if (t == Type::Other)
        return b;
    const int i = int(t);
    // A heading is given once per type, before its first question; later questions of that type
    // get none, even if other types came between.
    if (!m_headed[i]) {
        m_headed[i] = true;
        b.hasHeading = true;
        b.heading = QRect(50, m_top + headingOffset[i], 600, 50);
        m_top += headingAdvance[i];
    }
    // For a first fill-in question with the top at T, the heading lies at T + 180 and the top
    // becomes T + 80 + 300 = T + 380.
    m_top += advance[i];
    const int y = m_top;
    switch (t) {
    case Type::Single:
    case Type::Multiple:
        b.textBox = QRect(50, y, 600, 120);
        b.groupBox = QRect(660, y, 110, 120);
        break;
    case Type::TrueFalse:
        b.textBox = QRect(50, y, 600, 50);
        b.groupBox = QRect(660, y - 10, 90, 60);
        break;
    case Type::FillIn:
        // The text goes above the running top here, unlike the other types: it ends at y - 15,
        // just over the group box that holds the inputs.
        b.textBox = QRect(50, y - 135, 700, 120);
        b.groupBox = QRect(50, y, 700, 70);
        break;
    case Type::Other:
        break;
    }
    return b;
}

QPoint Layout::placePicture(Type t, int height)
{
    const bool choice = t == Type::Single || t == Type::Multiple;
    // The picture goes below the boxes just placed: a choice box is 120 high, so 130 leaves a gap
    // of 10. The other types have lower boxes at the top and need only 80.
    const QPoint at(50, m_top + (choice ? 130 : 80));
    // Moves the following question down. After a picture 200 high under a choice question, the
    // next choice box starts 250 + 150 = 400 below this one, 70 under the picture's lower edge.
    m_top += height + 50;
    return at;
}

QRect Layout::closingLine() const
{
    // Leaves 30 below a closing choice question, whose boxes are 120 high. The top is not
    // advanced.
    return QRect(50, m_top + 150, 600, 50);
}

QRect choiceButtonRect(int position, int height)
{
    // Positions 0 to 3 fill a grid of two by two, row by row: position 2 lies at (15, 80),
    // position 3 at (65, 80).
    return QRect(position % 2 == 0 ? 15 : 65, position < 2 ? 40 : 80, 35, height);
}

QRect trueFalseButtonRect(bool isTrue, int height)
{
    return QRect(10, isTrue ? 20 : 40, 60, height);
}

QRect blankRect(int blank, int height)
{
    // Blanks count from 0. The fourth starts at 15 + 165 * 3 = 510 and ends at 660, inside the
    // group box's width of 700.
    return QRect(15 + 165 * blank, 25, 150, height);
}

} // namespace client::paper
