// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

class QRandomGenerator;

// What the theory paper shows and stores, without widgets.
namespace client::paper {

enum class Type { Single, Multiple, TrueFalse, FillIn, Other };

// The type of a question from its ntype, compared as text after trimming.
Type typeOf(const QString& ntype);

// One question of the paper as the service sends it (`paper`), as the paper uses it.
struct Question
{
    QString eid;
    Type type = Type::Other;
    QString title;
    std::array<QString, 4> columns; // A to D: options, or the accepted texts of the blanks
    QString blanks; // the letters of the blanks a fill-in question has, as the server tells
    QString answer;
    QString score;
    std::array<QVariant, 4> stored; // studentAnswer to studentAnswer4; a null QVariant is NULL
    QByteArray pic;

    QString storedText(int i) const { return stored[i].toString(); }
};
Question questionFrom(const QJsonObject& row);

// The 24 display orders of the options, in their fixed sequence.
const QStringList& optionOrders();
// A fresh order for one choice question; always "ABCD" when the paper shows the answers.
QString pickOptionOrder(bool showAnswerMode, QRandomGenerator& random);

// The stored form of a multiple-choice answer: each ticked source letter once, in A-D order.
QString multipleAnswer(const QString& tickedLetters);

// Which blanks a fill-in question has: one for each of A to D that the server names, or
// whose accepted text is there (show-answer mode).
std::array<bool, 4> blanksOf(const Question& q);
// The four values written for a fill-in question: each blank's text trimmed, NULL for a
// blank the question does not have.
std::array<QVariant, 4> fillInValues(const std::array<bool, 4>& blanks,
                                     const std::array<QString, 4>& texts);

// The texts of the question boxes, lines joined by "\n".
QString choiceText(int number, const Question& q, const QString& order, bool showAnswerMode);
QString trueFalseText(int number, const Question& q, bool showAnswerMode);
QString fillInText(int number, const Question& q, bool showAnswerMode);
// Whether show-answer mode marks the question as answered wrongly.
bool answeredWrongly(const Question& q);
int lineCount(const QString& text);
// A question box gets its vertical scroll bar for good above this many lines.
constexpr int kMaxPlainLines = 5;

QString groupCaption(int number, const Question& q);
QString headingText(Type t);
QString closingText();
QString captionText();
// The line the paper shows while answers wait for the server.
QString pendingText(int count);
QString pendingCloseQuestion(int count);

// Where the blocks of the paper go: a cursor that moves down the paper as questions are
// added, with a heading above the first question of each type.
struct Block
{
    bool hasHeading = false;
    QRect heading;
    QRect textBox;
    QRect groupBox;
};

class Layout
{
public:
    // The block of the next question; a type without controls places nothing.
    Block place(Type t);
    // The top left corner of a picture of the question just placed; moves the cursor below it.
    QPoint placePicture(Type t, int height);
    QRect closingLine() const;
    int top() const { return m_top; }

private:
    int m_top = 0;
    std::array<bool, 4> m_headed{};
};

// Answer controls inside their group box, by shown position (0 to 3), given their height.
QRect choiceButtonRect(int position, int height);
QRect trueFalseButtonRect(bool isTrue, int height);
QRect blankRect(int blank, int height);

} // namespace client::paper
