// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sql.h"

#include "core/database.h"
#include "core/textformat.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlField>
#include <QThread>

#include <algorithm>
#include <optional>
#include <utility>

namespace core {

namespace {

// Qt binds a null QString as SQL NULL; in this system NULL is only ever QVariant(), and
// a text left empty by the user is the empty text.
QVariant bindable(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        return QVariant(QStringLiteral(""));
    return value;
}

// A statement that failed, with the driver's error kept for telling a lost connection.
struct FailedStatement
{
    explicit FailedStatement(QSqlError e) : error(std::move(e)) {}
    QSqlError error;
};

QString errorText(const QSqlError& e)
{
    const QString t = e.text().trimmed();
    return t.isEmpty() ? db::lostConnectionText() : t;
}

// The server's own checks (db/*-trust.sql) start their messages with "tandrel: ".
std::optional<Refused> refusal(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    const QString t = e.text();
    const bool denied = code == u"42501" ||
                        (db::backend() == Backend::SqlServer && (code == u"229" || code == u"230"));
    if (!denied && !t.contains(QStringLiteral("tandrel: ")))
        return std::nullopt;
    QString why = QStringLiteral("本机的数据库登录没有这项权限");
    if (t.contains(QStringLiteral("tandrel: score already stored")))
        why = QStringLiteral("这项成绩已经保存过，不能再改");
    else if (t.contains(QStringLiteral("tandrel: exam not open")))
        why = QStringLiteral("考试现在没有开放");
    else if (t.contains(QStringLiteral("tandrel: student not bound")))
        why = QStringLiteral("这名学生不是在这台计算机上登录的");
    else if (t.contains(QStringLiteral("tandrel: no mark row")))
        why = QStringLiteral("找不到这名学生的成绩记录");
    return Refused(QStringLiteral("服务器拒绝了这次写入：%1。请找老师处理。").arg(why),
                   t.trimmed());
}

ConnectionLost lostError(const QSqlError& e)
{
    return ConnectionLost(db::lostConnectionText(), e.text().trimmed());
}

// Runs one round trip of a statement, healing a lost connection: a statement that may run
// twice is repeated on the reopened connection; one that may not is sent only on a
// connection known to work; inside a transaction nothing is repeated, the caller is told.
template <class Once> void runHealing(Once&& once, bool repeatable)
{
    if (!db::inTransaction() && !(repeatable ? !db::lost() || db::heal() : db::ensureAlive()))
        throw ConnectionLost(db::lostConnectionText());
    for (int round = 1;; ++round) {
        QElapsedTimer took;
        took.start();
        try {
            once();
            db::noteSuccess();
            return;
        } catch (const FailedStatement& f) {
            if (std::optional<Refused> r = refusal(f.error))
                throw *r;
            if (!db::isConnectionLoss(f.error))
                throw SqlError(errorText(f.error));
            if (db::waitedInVain(took.elapsed())) {
                // The statement has held the window long enough; the next one reopens.
                db::lostWhileWaiting();
                throw lostError(f.error);
            }
            if (db::inTransaction()) {
                // What the transaction did is gone with the connection; the caller runs it
                // again from the start when it wants to.
                db::heal();
                throw lostError(f.error);
            }
            // A server that keeps dropping the connection is not tried for ever.
            if (!repeatable || round == 3 || !db::heal()) {
                if (!repeatable)
                    db::heal();
                throw lostError(f.error);
            }
        }
    }
}

} // namespace

QString Record::text(const QString& column) const
{
    return valueText(m_rec.value(column));
}

QString Record::text(int index) const
{
    return valueText(m_rec.value(index));
}

QVariant Record::value(const QString& column) const
{
    return m_rec.value(column);
}

bool Record::isNull(const QString& column) const
{
    const int i = m_rec.indexOf(column);
    return i < 0 || m_rec.isNull(i);
}

QString toPositional(const QString& sql, QStringList* names)
{
    QString out;
    out.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            out.append(c);
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            out.append(c);
            continue;
        }
        const bool isParam = c == u':' && i + 1 < sql.size() &&
                             (sql.at(i + 1).isLetter() || sql.at(i + 1) == u'_') &&
                             (i == 0 || sql.at(i - 1) != u':');
        if (!isParam) {
            out.append(c);
            continue;
        }
        qsizetype j = i + 1;
        while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == u'_'))
            ++j;
        names->append(sql.mid(i + 1, j - i - 1));
        out.append(u'?');
        i = j - 1;
    }
    return out;
}

Statement::Statement(const QString& sql, Repeat repeat)
{
    m_positional = toPositional(sql, &m_names);
    m_repeatable = repeat == Repeat::Safe ||
                   (repeat == Repeat::Auto &&
                    sql.trimmed().startsWith(QStringLiteral("select"), Qt::CaseInsensitive));
}

Statement::~Statement() = default;

void Statement::runOnce(const Params& params)
{
    for (int round = 1;; ++round) {
        QSqlError prepareError;
        m_query = db::prepared(m_positional, &prepareError);
        if (!m_query)
            throw FailedStatement(prepareError);
        for (qsizetype i = 0; i < m_names.size(); ++i) {
            QVariant value;
            bool found = false;
            for (const auto& p : params) {
                if (p.first.compare(m_names.at(i), Qt::CaseInsensitive) == 0) {
                    value = p.second;
                    found = true;
                    break;
                }
            }
            if (!found)
                throw SqlError(QStringLiteral("parameter :%1 has no value").arg(m_names.at(i)));
            m_query->bindValue(int(i), bindable(value));
        }
        if (m_query->exec())
            return;
        const QSqlError err = m_query->lastError();
        m_query = nullptr;
        // A table that gained columns since: PostgreSQL refuses the kept plan of a "select *"
        // ("cached plan must not change result type"); prepared anew it runs.
        const bool stale = err.nativeErrorCode() == u"0A000";
        // A failed statement may leave the prepared one unusable on the other drivers.
        // PostgreSQL keeps it, and in a failed transaction could not even release it.
        if (stale || db::backend() != Backend::Postgres)
            db::forgetPrepared(m_positional);
        if (round == 1 && stale)
            continue;
        throw FailedStatement(err);
    }
}

void Statement::run(const Params& params)
{
    runHealing([&] { runOnce(params); }, m_repeatable);
}

Rows Statement::select(const Params& params)
{
    run(params);
    Rows rows;
    // The driver rebuilds the column names for every record() it is asked for; one shape
    // filled with each row's values is several times cheaper on long results.
    QSqlRecord shape = m_query->record();
    const int columns = shape.count();
    for (int i = 0; i < columns; ++i) {
        QSqlField f = shape.field(i);
        f.setReadOnly(false); // a read-only field would ignore the values set below
        shape.replace(i, f);
    }
    while (m_query->next()) {
        QSqlRecord rec = shape;
        for (int i = 0; i < columns; ++i)
            rec.setValue(i, m_query->value(i));
        rows.append(Record(std::move(rec)));
    }
    m_query->finish();
    return rows;
}

int Statement::exec(const Params& params)
{
    run(params);
    const int n = m_query->numRowsAffected();
    m_query->finish();
    return n;
}

BatchInsert::BatchInsert(const QString& sql)
{
    QStringList names;
    const QString positional = toPositional(sql, &names);
    const qsizetype at = positional.lastIndexOf(QStringLiteral("values"), -1, Qt::CaseInsensitive);
    if (at < 0 || names.isEmpty())
        throw SqlError(QStringLiteral("not a single-row insert: %1").arg(sql));
    m_head = positional.left(at + 6);
    m_tuple = positional.mid(at + 6).trimmed();
    m_width = int(names.size());
    // SQL Server takes at most 2,100 parameters and 1,000 rows per statement.
    m_chunk = std::max(1, std::min(250, 2000 / m_width));
}

BatchInsert::~BatchInsert() = default;

void BatchInsert::add(const QVariantList& row)
{
    if (row.size() != m_width)
        throw SqlError(QStringLiteral("insert row has %1 values, the statement %2")
                           .arg(row.size())
                           .arg(m_width));
    m_pending.append(row);
    if (m_pending.size() == qsizetype(m_chunk) * m_width)
        send(m_chunk);
}

void BatchInsert::finish()
{
    if (!m_pending.isEmpty())
        send(int(m_pending.size() / m_width));
}

void BatchInsert::send(int rows)
{
    QStringList tuples;
    for (int i = 0; i < rows; ++i)
        tuples.append(m_tuple);
    const QString sql = m_head + u' ' + tuples.join(u',');
    const QVariantList values = std::exchange(m_pending, {});
    runHealing(
        [&] {
            if (m_full && m_generation != db::generation())
                m_full.reset();
            QSqlQuery once(db::connection());
            QSqlQuery* q = &once;
            if (rows == m_chunk) {
                if (!m_full) {
                    auto full = std::make_unique<QSqlQuery>(db::connection());
                    if (!full->prepare(sql))
                        throw FailedStatement(full->lastError());
                    m_full = std::move(full);
                    m_generation = db::generation();
                }
                q = m_full.get();
            } else if (!once.prepare(sql)) {
                throw FailedStatement(once.lastError());
            }
            for (qsizetype i = 0; i < values.size(); ++i)
                q->bindValue(int(i), bindable(values.at(i)));
            if (!q->exec()) {
                const QSqlError err = q->lastError();
                m_full.reset();
                throw FailedStatement(err);
            }
            q->finish();
        },
        false);
}

namespace {
// The batch this thread's transactions are part of.
thread_local const Batch* t_batch = nullptr;
} // namespace

Transaction::Transaction()
{
    if (t_batch) {
        m_inBatch = true;
        m_generation = db::generation();
        return;
    }
    // Nothing is sent yet, so a connection found dead here is reopened first.
    runHealing(
        [] {
            QSqlDatabase c = db::connection();
            if (db::backend() == Backend::SQLite) {
                // The write lock at once: a transaction that reads before it writes could
                // otherwise meet another connection's commit, which SQLite refuses at once.
                QSqlQuery begin(c);
                if (!begin.exec(QStringLiteral("begin immediate")))
                    throw FailedStatement(begin.lastError());
            } else if (!c.transaction()) {
                throw FailedStatement(c.lastError());
            }
        },
        true);
    m_open = true;
    m_generation = db::generation();
    db::setInTransaction(true);
}

Transaction::~Transaction()
{
    if (!m_open || m_inBatch)
        return;
    db::setInTransaction(false);
    // On a reopened connection the transaction is already gone.
    if (m_generation == db::generation())
        db::connection().rollback();
}

void Transaction::commit()
{
    if (m_inBatch) {
        if (m_generation != db::generation())
            throw ConnectionLost(db::lostConnectionText());
        return;
    }
    QSqlDatabase c = db::connection();
    m_open = false;
    db::setInTransaction(false);
    if (m_generation != db::generation())
        throw ConnectionLost(db::lostConnectionText());
    if (!c.commit()) {
        const QSqlError err = c.lastError();
        if (db::isConnectionLoss(err)) {
            db::heal();
            throw lostError(err);
        }
        c.rollback();
        throw SqlError(errorText(err));
    }
    db::noteSuccess();
}

Batch::Batch()
{
    t_batch = this;
}

Batch::~Batch()
{
    t_batch = nullptr;
}

void Batch::commit()
{
    t_batch = nullptr;
    m_transaction.commit();
}

QStringList splitScript(const QString& script)
{
    // A statement ends at a line ending in ";", except inside a function body: between
    // PostgreSQL's $$ quotes, and after a line that is only "begin" (SQLite and SQL Server
    // trigger and procedure bodies) until a line "end;" or "end". A line "go" ends one too.
    QStringList statements;
    QString current;
    bool inBody = false;
    const auto finish = [&] {
        if (!current.trimmed().isEmpty())
            statements.append(current.trimmed());
        current.clear();
        inBody = false;
    };
    for (const QString& line : script.split(u'\n')) {
        const QString t = line.trimmed();
        if (t.startsWith(QStringLiteral("--")))
            continue;
        if (t.compare(QStringLiteral("go"), Qt::CaseInsensitive) == 0) {
            finish();
            continue;
        }
        current += line + u'\n';
        const bool dollars = current.contains(QStringLiteral("$$"));
        if (!dollars && (t.compare(QStringLiteral("begin"), Qt::CaseInsensitive) == 0 ||
                         t.endsWith(QStringLiteral(" begin"), Qt::CaseInsensitive)))
            inBody = true;
        const bool quoted = dollars && current.count(QStringLiteral("$$")) % 2 == 1;
        if (quoted || !t.endsWith(u';'))
            continue;
        if (inBody && t.compare(QStringLiteral("end;"), Qt::CaseInsensitive) != 0)
            continue;
        current = current.trimmed().chopped(1);
        finish();
    }
    finish();
    return statements;
}

void runScript(const QString& script)
{
    const QStringList statements = splitScript(script);
    QSqlDatabase c = db::connection();
    for (const QString& st : std::as_const(statements)) {
        QSqlQuery q(c);
        if (!q.exec(st))
            throw SqlError(q.lastError().text());
    }
}

} // namespace core
