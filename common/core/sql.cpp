#include "core/sql.h"

#include "core/database.h"
#include "core/textformat.h"

#include <QSqlError>
#include <QSqlField>

#include <algorithm>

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

void Statement::run(const Params& params)
{
    if (!m_query) {
        auto q = std::make_unique<QSqlQuery>(db::connection());
        q->setForwardOnly(true);
        if (!q->prepare(m_positional))
            throw SqlError(q->lastError().text());
        m_query = std::move(q);
    }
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
    if (!m_query->exec()) {
        const QString err = m_query->lastError().text();
        // A failed statement may leave the prepared one unusable on some drivers.
        m_query.reset();
        throw SqlError(err);
    }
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
    QSqlQuery once(db::connection());
    QSqlQuery* q = &once;
    if (rows == m_chunk) {
        if (!m_full) {
            auto full = std::make_unique<QSqlQuery>(db::connection());
            if (!full->prepare(sql))
                throw SqlError(full->lastError().text());
            m_full = std::move(full);
        }
        q = m_full.get();
    } else if (!once.prepare(sql)) {
        throw SqlError(once.lastError().text());
    }
    for (qsizetype i = 0; i < m_pending.size(); ++i)
        q->bindValue(int(i), bindable(m_pending.at(i)));
    m_pending.clear();
    if (!q->exec()) {
        const QString err = q->lastError().text();
        m_full.reset();
        throw SqlError(err);
    }
    q->finish();
}

Transaction::Transaction()
{
    QSqlDatabase c = db::connection();
    if (!c.transaction())
        throw SqlError(c.lastError().text());
    m_open = true;
}

Transaction::~Transaction()
{
    if (m_open)
        db::connection().rollback();
}

void Transaction::commit()
{
    QSqlDatabase c = db::connection();
    if (!c.commit()) {
        const QString err = c.lastError().text();
        c.rollback();
        m_open = false;
        throw SqlError(err);
    }
    m_open = false;
}

void runScript(const QString& script)
{
    QStringList statements;
    QString current;
    for (const QString& line : script.split(u'\n')) {
        const QString t = line.trimmed();
        if (t.startsWith(QStringLiteral("--")))
            continue;
        current += line + u'\n';
        if (t.endsWith(u';')) {
            statements.append(current.trimmed().chopped(1));
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        statements.append(current.trimmed());
    QSqlDatabase c = db::connection();
    for (const QString& st : std::as_const(statements)) {
        QSqlQuery q(c);
        if (!q.exec(st))
            throw SqlError(q.lastError().text());
    }
}

} // namespace core
