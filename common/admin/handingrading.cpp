// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/handingrading.h"

#include "core/database.h"
#include "core/sql.h"
#include "core/workbook/convert.h"

#include <QSqlDriver>

namespace admin::sheets {

using core::SheetTask;
using core::StudentBook;
using core::StudentBooks;

namespace {

// Grades spreadsheet hand-ins from the database and stores the results, either on request or as
// they arrive. In HandInWatch the timer and the PostgreSQL notice both lead to gradeWaiting(),
// which lists the ungraded ids and passes them one by one to gradeHandIn(). That function and
// regradeHandIn() share grade(), which does the slow work first and then claims and stores in one
// transaction. LibreOffice's readings are kept in a table by workbook hash, so grading and
// prepareReadings() profit from each other's runs. m_busy and m_again keep the watch's work from
// nesting.
const QString kHandInNotice = QStringLiteral("sheet_handin");

StudentBooks handInBooks(const QString& token)
{
    core::Statement files(
        QStringLiteral("select filename, filevalue,\n"
                       "       case when filevalue is null then 1 else 0 end as unreadable\n"
                       "from sheethandinfile where token=:token"));
    StudentBooks books;
    for (const core::Record& r : files.select({{QStringLiteral("token"), token}})) {
        StudentBook& b = books.emplace_back();
        b.name = r.text(QStringLiteral("filename"));
        // A null file value would turn into an empty byte array, just like an empty file, so the
        // query reports null in a column of its own.
        b.readable = r.text(QStringLiteral("unreadable")) != u"1";
        b.bytes = r.value(QStringLiteral("filevalue")).toByteArray();
    }
    return books;
}

// `again` drops the "gradedAt is null" condition from the select, the claim and the update alike.
// Without it, a hand-in that is already graded drops out at the first select, before any workbook
// is read.
std::optional<GradedHandIn> grade(qint64 hid, bool again)
{
    // Graded before any transaction begins: LibreOffice may take seconds, and a transaction
    // held that long would keep a station's hand-in waiting on SQLite.
    const QString filter = again ? QString() : QStringLiteral(" and gradedAt is null");
    core::Statement handIn(QStringLiteral("select hid, token, mID, sid, qName, grade, class\n"
                                          "from sheethandin where hid=:hid") +
                           filter);
    const core::Rows rows = handIn.select({{QStringLiteral("hid"), hid}});
    if (rows.isEmpty())
        return std::nullopt;
    const core::Record& h = rows.first();
    const QList<SheetTask> tasks = readSheetTasksWithModels(h.text(QStringLiteral("qName")));
    // Readings are fetched through a callback. It passes `tasks` along so that a LibreOffice run,
    // if one is needed, also covers the other workbooks of the set.
    const SheetResult result = gradeSheetTasks(
        tasks, handInBooks(h.text(QStringLiteral("token"))), {},
        [&tasks](const QList<QByteArray>& books) { return storedOfficeReadings(books, tasks); });
    GradedHandIn graded{hid, h.text(QStringLiteral("sid")), result.total, result.lines};

    core::Transaction transaction;
    // The claim: on PostgreSQL the row lock keeps a second grader off this hand-in until the
    // commit; on both the guarded update stores the grading only once.
    if (core::db::backend() == core::Backend::Postgres) {
        // With "skip locked" a row held by another grader comes back as no row instead of making
        // this one wait. The repeated filter catches a hand-in that was graded between the first
        // select and the lock.
        core::Statement claim(QStringLiteral("select hid from sheethandin where hid=:hid") +
                              filter + QStringLiteral(" for update skip locked"));
        if (claim.select({{QStringLiteral("hid"), hid}}).isEmpty())
            return std::nullopt;
    }
    core::Statement done(
        QStringLiteral("update sheethandin\n"
                       "set gradedAt=current_timestamp, total=:total, lines=:lines\n"
                       "where hid=:hid") +
        filter);
    if (done.exec({{QStringLiteral("total"), result.total},
                   {QStringLiteral("lines"), result.lines.join(u'\n')},
                   {QStringLiteral("hid"), hid}}) != 1)
        return std::nullopt; // another grader stored it meanwhile
    // Comes after the guarded update, so a grader whose update met no row leaves the student's
    // records untouched.
    storeSheetRecords(tasks, result,
                      {h.text(QStringLiteral("mID")), graded.studentId,
                       h.text(QStringLiteral("grade")), h.text(QStringLiteral("class"))});
    transaction.commit();
    return graded;
}

} // namespace

QList<qint64> waitingHandIns()
{
    // The ids are a snapshot: another grader may finish one before its turn comes, which is why
    // grade() checks gradedAt again.
    core::Statement waiting(
        QStringLiteral("select hid from sheethandin where gradedAt is null order by hid"));
    QList<qint64> ids;
    for (const core::Record& r : waiting.select())
        ids.append(r.value(QStringLiteral("hid")).toLongLong());
    return ids;
}

std::optional<GradedHandIn> gradeHandIn(qint64 hid)
{
    return grade(hid, false);
}

GradedHandIn regradeHandIn(qint64 hid)
{
    const std::optional<GradedHandIn> graded = grade(hid, true);
    if (!graded)
        throw core::Failure(QStringLiteral("找不到表格交卷 %1").arg(hid));
    return *graded;
}

OfficeSaves storedOfficeReadings(const QList<QByteArray>& books, const QList<SheetTask>& set)
{
    core::Statement reading(
        QStringLiteral("select reading, case when reading is null then 1 else 0 end as none\n"
                       "from sheetreading where bookHash=:bookHash"));
    OfficeSaves saves;
    // Tells whether the reading of a book is known and, as a side effect, puts it into `saves`. A
    // book that occurs twice is answered from there without a second query.
    const auto stored = [&](const QByteArray& book) {
        const QString hash = bookHash(book);
        if (saves.contains(hash))
            return true;
        const core::Rows rows = reading.select({{QStringLiteral("bookHash"), hash}});
        if (rows.isEmpty())
            return false;
        // A stored null means that a run yielded no reading. It becomes an empty entry, which
        // still counts as known, so LibreOffice is not started for that book again.
        saves.insert(hash, rows.first().text(QStringLiteral("none")) == u"1"
                               ? QByteArray()
                               : rows.first().value(QStringLiteral("reading")).toByteArray());
        return true;
    };
    bool complete = true;
    // stored() must stand on the left. With the operands swapped, the first missing book would end
    // the lookups, and later books with a stored reading would be sent to LibreOffice again.
    for (const QByteArray& b : books)
        complete = stored(b) && complete;
    // Without LibreOffice the books that have no stored reading are simply absent from the result.
    if (complete || core::officeProgram().isEmpty())
        return saves;

    // One LibreOffice run for every workbook of the set still unread.
    QList<QByteArray> unread;
    for (const QByteArray& b : books)
        if (!saves.contains(bookHash(b)) && !unread.contains(b))
            unread.append(b);
    for (const SheetTask& t : set) {
        if (!core::sheetTaskKind(t.qtype))
            continue;
        // The query in stored() comes last, after the cheap checks. Models and test files found in
        // the table land in `saves` too, so the result can hold more than the books asked for.
        for (const QByteArray* b : {&t.testFile, &t.rightFile})
            if (!b->isEmpty() && !unread.contains(*b) && !stored(*b))
                unread.append(*b);
    }
    const OfficeSaves made = saveInOffice(unread);
    // Another grader may have stored the same workbook during the run; its row then stays and the
    // insert does not fail.
    core::Statement keep(QStringLiteral("insert into sheetreading (bookHash, reading)\n"
                                        "values (:bookHash, :reading)\n"
                                        "on conflict (bookHash) do nothing"));
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        // An empty reading is written as null, the counterpart of the `none` column read above.
        keep.exec({{QStringLiteral("bookHash"), it.key()},
                   {QStringLiteral("reading"), it.value().isEmpty() ? QVariant() : it.value()}});
        saves.insert(it.key(), it.value());
    }
    return saves;
}

// The timer is a child, so that it moves with the watch to the grading thread.
HandInWatch::HandInWatch(QObject* parent) : QObject(parent), m_poll(this)
{
    m_poll.setInterval(2000);
    connect(&m_poll, &QTimer::timeout, this, &HandInWatch::turn);
    m_poll.setTimerType(Qt::CoarseTimer);
}

void HandInWatch::start()
{
    // Subscribing before the first grading means that a hand-in arriving in between still brings a
    // notice.
    listen();
    m_poll.start();
    gradeWaiting();
}

void HandInWatch::turn()
{
    // Repeated at each turn because a subscription ends with its connection. Grading comes before
    // the readings, so waiting hand-ins go first.
    listen();
    gradeWaiting();
    prepareReadings();
}

void HandInWatch::prepareReadings()
{
    if (m_busy || core::officeProgram().isEmpty())
        return;
    // Shares the flag with gradeWaiting(): a notice during a LibreOffice run sets m_again there,
    // and the end of this method makes up for it.
    m_busy = true;
    try {
        core::Statement running(
            QStringLiteral("select distinct nowSheetTask from classroom\n"
                           "where begintest=:begintest and nowSheetTask is not null"));
        for (const core::Record& r :
             running.select({{QStringLiteral("begintest"), QStringLiteral("开始")}})) {
            const QString set = r.text(0);
            if (set.isEmpty() || m_prepared.contains(set, Qt::CaseInsensitive))
                continue;
            const QList<SheetTask> tasks = readSheetTasksWithModels(set);
            QList<QByteArray> books;
            for (const SheetTask& t : tasks)
                if (core::sheetTaskKind(t.qtype))
                    books << t.testFile << t.rightFile;
            // The returned readings are not used; the call is made to fill the table.
            storedOfficeReadings(books, tasks);
            // Reached only when nothing was thrown, so a set that failed is not marked and gets
            // another try.
            m_prepared.append(set);
        }
    } catch (const core::Failure&) {
        // Tried again at the next turn.
    }
    m_busy = false;
    if (m_again)
        gradeWaiting();
}

void HandInWatch::listen()
{
    if (m_settings && core::db::backend() == core::Backend::Unknown)
        core::db::open(*m_settings);
    // A connection that is down (the server restarts) is subscribed when it is back.
    if (core::db::backend() != core::Backend::Postgres || m_listening == core::db::generation() ||
        !core::db::connection().isOpen())
        return;
    QSqlDriver* driver = core::db::connection().driver();
    // A refused subscription leaves m_listening as it was, so the next turn tries again.
    if (!driver || !driver->subscribeToNotification(kHandInNotice))
        return;
    m_listening = core::db::generation();
    // Should a new generation keep the same driver object, the unique connection prevents one
    // notice from calling the slot twice.
    connect(driver, &QSqlDriver::notification, this, &HandInWatch::notice, Qt::UniqueConnection);
}

void HandInWatch::notice(const QString& name)
{
    if (name == kHandInNotice)
        gradeWaiting();
}

int HandInWatch::gradeWaiting()
{
    // LibreOffice's runs let events through: a notice meanwhile waits for this turn.
    if (m_busy) {
        m_again = true;
        return 0;
    }
    m_busy = true;
    // Cleared before the ids are read, so that a notice arriving from here on is kept for another
    // round.
    m_again = false;
    int count = 0;
    QList<qint64> ids;
    try {
        ids = waitingHandIns();
    } catch (const core::Failure&) {
        // The server is away: the next turn asks again.
    }
    for (qint64 hid : std::as_const(ids)) {
        // Caught for each hand-in, so one that fails is reported and the rest are still graded.
        try {
            if (const std::optional<GradedHandIn> g = gradeHandIn(hid)) {
                ++count;
                emit graded(g->hid, g->studentId, g->total);
            }
        } catch (const core::Failure& f) {
            emit failed(hid, f.text());
        }
    }
    // Must be released before the call below, which would otherwise just set m_again and return 0.
    m_busy = false;
    if (m_again)
        count += gradeWaiting();
    return count;
}

} // namespace admin::sheets
