// SPDX-License-Identifier: GPL-3.0-or-later
#include "records.h"

#include "core/sql.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace service::records {

namespace {

// Undoes the join(u'\n') used when storing. Splitting empty text would give a list with one empty
// string, so that case is answered first: "" gives no lines, "a\nb" gives two.
QStringList linesOf(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

} // namespace

// Finds a row whether it is only begun or already graded. No match gives nullopt, which is a
// normal answer and not an error.
std::optional<Stored> byToken(const QString& token)
{
    core::Statement find(u"select rid, mID, test, score, lines, flags, record from testrecord\n"
                         u"where token=:token"_s);
    const core::Rows rows = find.select({{u"token"_s, token}});
    if (rows.isEmpty())
        return std::nullopt;
    const core::Record& r = rows.first();
    // The values fill Stored's members by position, so this order must follow the struct. A null
    // score reads as 0 here; only the last value, graded, tells a begun test from one graded with
    // 0 points.
    return Stored{r.value(u"rid"_s).toLongLong(),
                  r.value(u"mID"_s).toLongLong(),
                  r.text(u"test"_s),
                  r.value(u"score"_s).toDouble(),
                  linesOf(r.text(u"lines"_s)),
                  linesOf(r.text(u"flags"_s)),
                  r.text(u"record"_s),
                  !r.isNull(u"score"_s)};
}

qlonglong insert(qlonglong markId, qlonglong sid, const QString& exam, const Graded& g)
{
    core::Statement add(
        u"insert into testrecord (token, mID, sid, ExamName, test, record, summary, lines,\n"
        u"                        score, flags)\n"
        u"values (:token, :mID, :sid, :ExamName, :test, :record, :summary, :lines, :score,\n"
        u"        :flags)"_s);
    // Lines and flags each go into one column joined by newlines, so an entry must not contain a
    // newline itself: it would come back from linesOf as two.
    add.exec({{u"token"_s, g.token},
              {u"mID"_s, markId},
              {u"sid"_s, sid},
              {u"ExamName"_s, exam},
              {u"test"_s, g.test},
              {u"record"_s, g.record},
              {u"summary"_s, g.summary},
              {u"lines"_s, g.lines.join(u'\n')},
              {u"score"_s, g.score},
              {u"flags"_s, g.flags.isEmpty() ? QVariant() : QVariant(g.flags.join(u'\n'))}});
    // The id is read back through the token just written, so the token must belong to this row
    // alone; byToken takes the first match.
    return byToken(g.token)->rid;
}

void begin(qlonglong markId, qlonglong sid, const QString& exam, const QString& test,
           const QString& token, const QString& begun)
{
    // Begun again (the window opened anew): the same row, so that opening the test over and
    // over never fills the table; the earlier token is no longer any test's.
    core::Statement again(u"update testrecord\n"
                          u"set token = :token, record = :record, recordedAt = current_timestamp\n"
                          u"where mID = :mID and test = :test and score is null"_s);
    // A count above 0 means an ungraded row was taken over with the new token. With no row for
    // this test, or only a graded one, nothing matches and a new row is added below.
    if (again.exec({{u"token"_s, token},
                    {u"record"_s, begun},
                    {u"mID"_s, markId},
                    {u"test"_s, test}}) > 0)
        return;
    // Score is not written here, because a row counts as begun only while its score is null.
    core::Statement add(u"insert into testrecord (token, mID, sid, ExamName, test, record)\n"
                        u"values (:token, :mID, :sid, :ExamName, :test, :record)"_s);
    add.exec({{u"token"_s, token},
              {u"mID"_s, markId},
              {u"sid"_s, sid},
              {u"ExamName"_s, exam},
              {u"test"_s, test},
              {u"record"_s, begun}});
}

// The null test on score lets a grading in just once. The first call sets the score, even to 0, so
// a second call matches no row, changes nothing and returns false.
bool complete(qlonglong rid, const Graded& g)
{
    core::Statement keep(u"update testrecord\n"
                         u"set recordedAt = current_timestamp, record = :record, summary = :summary,\n"
                         u"    lines = :lines, score = :score, flags = :flags\n"
                         u"where rid = :rid and score is null"_s);
    return keep.exec({{u"record"_s, g.record},
                      {u"summary"_s, g.summary},
                      {u"lines"_s, g.lines.join(u'\n')},
                      {u"score"_s, g.score},
                      {u"flags"_s, g.flags.isEmpty() ? QVariant() : QVariant(g.flags.join(u'\n'))},
                      {u"rid"_s, rid}}) > 0;
}

// The reply does not carry graded: a test only begun would show a total of 0, so the caller has to
// look at that member first.
QJsonObject reply(const Stored& s)
{
    return {{u"total"_s, s.score},
            {u"lines"_s, QJsonArray::fromStringList(s.lines)},
            {u"flags"_s, QJsonArray::fromStringList(s.flags)}};
}

} // namespace service::records
