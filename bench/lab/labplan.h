// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "paperrules.h"
#include "rules/typingsession.h"

#include <QList>
#include <QString>

#include <array>
#include <random>

// What a simulated student does at a lab station, decided from a seed so that a station
// started again after a crash does the same, and the log it keeps of it.
namespace lab {

struct Step
{
    enum Kind { Choice, Keystroke, English, Chinese, FileTest, SheetTest };
    Kind kind = Choice;
    bool handIn = false; // the other tests: their start, or the end that stores the score
    qint64 atMs = 0;     // from the start of the station's exam
    QString eid;
    QString choice;               // Choice: the answer the click leaves ("A", "ACD", "T")
    std::array<QString, 4> texts; // Keystroke: the text of every blank after it
};

// The steps of one student in time order: the paper answered from top to bottom over
// `paperMs` (clicks, changes of mind, fill-in answers typed key by key with a slip now and
// then), and the four other tests each started at a random moment, none before
// `testsFromMs`, and handed in 6 to 20 seconds later.
QList<Step> makePlan(const QList<client::paper::Question>& paper, quint32 seed, qint64 paperMs,
                     qint64 testsFromMs);

// Which work a student does of the file and spreadsheet tests, and how fast they type.
bool doesFileEntry(quint32 seed, int task, int entry);
bool doesSheetTask(quint32 seed, int task);
// What the student types in a typing test: this many keys right and wrong.
struct Typing
{
    int right = 0;
    int wrong = 0;
};
Typing typing(quint32 seed, bool english);

// The typing window's record of that student typing `article` for the test's `minutes`: the
// keys spread over the first 50 s, the end when the time is up.
typing::Record typingRecord(quint32 seed, bool english, const QString& article, int minutes,
                            const QString& token);

} // namespace lab
