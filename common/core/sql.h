// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/failure.h"

#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <memory>

namespace core {

// Whether a statement may run a second time after the connection was lost while it ran,
// when nobody can tell whether the server did it. Auto: a SELECT may, anything else not.
// Safe: an UPDATE that sets fixed values, or a DELETE: twice leaves what once leaves.
enum class Repeat { Auto, Safe, Never };

using Params = QList<QPair<QString, QVariant>>;

// One row as read: values by column name (without regard to case) or position.
class Record
{
public:
    Record() = default;
    explicit Record(QSqlRecord rec) : m_rec(std::move(rec)) {}

    // The value as text: NULL and a missing column read as empty, numbers in their shortest form.
    QString text(const QString& column) const;
    QString text(int index) const;
    QVariant value(const QString& column) const;
    bool isNull(const QString& column) const;
    int count() const { return m_rec.count(); }
    // The position of a column (without regard to case), or -1.
    int indexOf(const QString& column) const { return m_rec.indexOf(column); }

private:
    QSqlRecord m_rec;
};

using Rows = QList<Record>;

// A statement written with `:name` parameters, prepared once on each thread's connection (and
// kept there for every Statement of the same text) and run afresh each time. Values are always
// bound, never spliced into the SQL. A NULL is bound only for an empty QVariant; a null QString
// is the empty text.
class Statement
{
public:
    explicit Statement(const QString& sql, Repeat repeat = Repeat::Auto);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Runs a SELECT and reads all its rows. Throws SqlError (ConnectionLost when the server
    // stayed out of reach).
    Rows select(const Params& params = {});
    // Runs an INSERT, UPDATE or DELETE; returns the number of rows it touched. Throws SqlError.
    int exec(const Params& params = {});

private:
    void run(const Params& params);
    void runOnce(const Params& params);

    QString m_positional;
    QStringList m_names;
    bool m_repeatable = false;
    QSqlQuery* m_query = nullptr; // the thread's prepared one (db::prepared), while it runs
};

// A single-row INSERT ("insert into t(a, b) values (:a, :b)") run for many rows: the rows
// are sent in chunks, one multi-row statement per chunk, because one round trip per row
// is what makes creating an exam slow on a server. Call finish() to send the last chunk.
class BatchInsert
{
public:
    explicit BatchInsert(const QString& sql);
    ~BatchInsert();
    BatchInsert(const BatchInsert&) = delete;
    BatchInsert& operator=(const BatchInsert&) = delete;

    // Values in the order of the statement's parameters. Throws SqlError.
    void add(const QVariantList& row);
    void finish(); // throws SqlError
    int rowsPerStatement() const { return m_chunk; }

private:
    void send(int rows);

    QString m_head;  // up to and including "values"
    QString m_tuple; // "(?, ?)"
    int m_width = 0;
    int m_chunk = 1;
    QVariantList m_pending;
    quint64 m_generation = 0;
    std::unique_ptr<QSqlQuery> m_full;
};

// One transaction on the program's connection: what runs while it lives is committed by
// commit() or, when it ends without commit (a failure unwinding), rolled back.
// Inside a Batch it is only part of the batch's transaction: the batch commits.
class Transaction
{
public:
    Transaction(); // throws SqlError
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit(); // throws SqlError

private:
    bool m_open = false;
    bool m_inBatch = false;
    quint64 m_generation = 0; // of the connection it began on
};

// Several pieces of work in one transaction and so one durable commit: a server's many small
// writes cost one disk flush together instead of one each. Transactions made meanwhile on this
// thread are part of it. A piece that fails must fail before it writes, or fail the batch; and
// it must be safe to run once more when the batch fails: nobody then knows what was committed.
class Batch
{
public:
    Batch();  // throws SqlError (ConnectionLost)
    ~Batch(); // rolls back what was not committed
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    void commit(); // throws SqlError

private:
    Transaction m_transaction;
};

// The statements of a schema script: separated by ";" at the end of a line, with function
// and trigger bodies kept whole (see sql.cpp), or by a line "go".
QStringList splitScript(const QString& script);
// Runs several semicolon-separated statements (schema scripts). Throws SqlError.
void runScript(const QString& script);

// Converts `:name` parameters to positional ones, skipping quoted text and `::` casts.
QString toPositional(const QString& sql, QStringList* names);

} // namespace core
