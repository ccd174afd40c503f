// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workbook/formula.h"

namespace core {

namespace {

// Moves the cell references inside formula text, brings formulas to one comparable form, and
// converts between cell names and row and column numbers. There is no full parser: shiftFormula
// walks the text once, copies quoted and bracketed runs whole, and cuts the rest into words that
// it tests as references. A word that passes is split into a column and a row Part, each part is
// moved and checked against the grid limits, and the text is rebuilt from the numbers. The
// functions share no state, so calls may come in any order.
bool isLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Characters that continue a name, a number or a reference.
bool isWordChar(QChar c)
{
    return isLetter(c) || isDigit(c) || c == QLatin1Char('_') || c == QLatin1Char('.') ||
           c == QLatin1Char('$') || c == QLatin1Char('\\') || c.unicode() > 127;
}

// Reads the letters as base 26 with digits 1 to 26 and no zero: "AB" gives 1 * 26 + 2 = 28. The
// length is not checked here; parsePart passes at most three letters, which keeps the result
// small.
int columnNumber(QStringView letters)
{
    int n = 0;
    for (QChar c : letters)
        n = n * 26 + (c.toUpper().unicode() - 'A' + 1);
    return n;
}

QString columnLetters(int column)
{
    QString s;
    while (column > 0) {
        // There is no zero digit, so 1 is taken off before each division. 28 gives remainder 1
        // ("B") and leaves 1, which gives "A": "AB". 26 gives remainder 25 ("Z") and leaves 0.
        const int rem = (column - 1) % 26;
        s.prepend(QChar(char16_t('A' + rem)));
        column = (column - 1) / 26;
    }
    return s;
}

// One part of a reference: "$B", "12", "$12"...
struct Part
{
    bool absolute = false;
    int value = 0;
};

// Parses `$?letters` (column) or `$?digits` (row) covering all of `text`.
bool parsePart(QStringView text, bool column, Part* part)
{
    if (text.startsWith(QLatin1Char('$'))) {
        part->absolute = true;
        text = text.mid(1);
    } else {
        part->absolute = false;
    }
    // The last column has three letters and the last row seven digits, so longer text cannot lie
    // in the grid. The limit also keeps toInt() from overflowing.
    if (text.isEmpty() || text.size() > (column ? 3 : 7))
        return false;
    for (QChar c : text) {
        if (column ? !isLetter(c) : !isDigit(c))
            return false;
    }
    part->value = column ? columnNumber(text) : text.toInt();
    const int max = column ? kMaxColumns : kMaxRows;
    // Row 0 passes the digit test and is refused here, as are columns beyond the grid such as
    // "ZZZ" (18278).
    return part->value >= 1 && part->value <= max;
}

// Splits "$A$1" into its column and row parts.
bool parseCellParts(QStringView token, Part* col, Part* row)
{
    // Steps over a leading "$" so that it stays with the column; the letters then end at the row's
    // own "$" or first digit. "$B$12" splits into "$B" and "$12", while "SUM" leaves an empty row
    // part and fails.
    qsizetype i = token.startsWith(QLatin1Char('$')) ? 1 : 0;
    while (i < token.size() && isLetter(token[i]))
        ++i;
    return parsePart(token.left(i), true, col) && parsePart(token.mid(i), false, row);
}

// The part moved by `delta`, or false when it leaves the grid.
bool shiftPart(Part* p, int delta, bool column)
{
    if (p->absolute)
        return true;
    p->value += delta;
    return p->value >= 1 && p->value <= (column ? kMaxColumns : kMaxRows);
}

QString partText(const Part& p, bool column)
{
    QString s = p.absolute ? QStringLiteral("$") : QString();
    return s + (column ? columnLetters(p.value) : QString::number(p.value));
}

// Copies a quoted run ("..." or '...', doubled quotes inside) starting at `i`.
qsizetype quotedEnd(const QString& f, qsizetype i)
{
    const QChar q = f[i];
    ++i;
    while (i < f.size()) {
        if (f[i] == q) {
            if (i + 1 < f.size() && f[i + 1] == q) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    // A quote that is not closed runs to the end of the text, so the callers still move forward.
    return i;
}

// Returns the position after the bracket that closes the one at `i`. Depth is counted because
// brackets nest, as in Table1[[#All],[Price]]; without a closing bracket the rest of the text is
// taken.
qsizetype bracketEnd(const QString& f, qsizetype i)
{
    int depth = 0;
    for (; i < f.size(); ++i) {
        if (f[i] == QLatin1Char('['))
            ++depth;
        else if (f[i] == QLatin1Char(']') && --depth == 0)
            return i + 1;
    }
    return i;
}

} // namespace

QString cellName(int row, int column)
{
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        return {};
    return columnLetters(column) + QString::number(row);
}

// Accepts either letter case and drops the "$" marks. The outputs are written only on success, so
// a caller's values survive a failed parse.
bool parseCellName(QStringView name, int* row, int* column)
{
    Part c, r;
    if (!parseCellParts(name, &c, &r))
        return false;
    *row = r.value;
    *column = c.value;
    return true;
}

QString shiftFormula(const QString& f, int rows, int columns)
{
    QString out;
    out.reserve(f.size() + 8);
    qsizetype i = 0;
    while (i < f.size()) {
        const QChar c = f[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = quotedEnd(f, i);
            out += QStringView(f).mid(i, end - i);
            i = end;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype end = bracketEnd(f, i);
            out += QStringView(f).mid(i, end - i);
            i = end;
            continue;
        }
        if (!isWordChar(c) || (i > 0 && isWordChar(f[i - 1]))) {
            out += c;
            ++i;
            continue;
        }
        // Takes the longest run of word characters, so that a piece of a longer name or number,
        // such as the E3 in 1.5E3, is not mistaken for a reference.
        qsizetype end = i;
        while (end < f.size() && isWordChar(f[end]))
            ++end;
        const QStringView token = QStringView(f).mid(i, end - i);
        const QChar next = end < f.size() ? f[end] : QChar();
        // This test must come before the reference test: LOG10 in "LOG10(" and a sheet called AB1
        // in "AB1!C2" both read as cells within the grid.
        if (next == QLatin1Char('(') || next == QLatin1Char('!')) {
            out += token; // function or sheet name
            i = end;
            continue;
        }
        Part col, row;
        if (parseCellParts(token, &col, &row)) {
            // One part off the grid replaces the whole reference. Moved by 2 rows and 3 columns,
            // "$A1" becomes "$A3"; moved by -1 row it becomes "#REF!". The two corners of a range
            // like A1:B2 come through here one after the other.
            const bool ok = shiftPart(&col, columns, true) && shiftPart(&row, rows, false);
            out += ok ? partText(col, true) + partText(row, false) : QStringLiteral("#REF!");
            i = end;
            continue;
        }
        // Whole columns (A:C) and whole rows (1:3) come as two parts around a colon.
        if (next == QLatin1Char(':')) {
            qsizetype end2 = end + 1;
            while (end2 < f.size() && isWordChar(f[end2]))
                ++end2;
            const QStringView second = QStringView(f).mid(end + 1, end2 - end - 1);
            // Both sides must be of the same kind. With one column to move, "A:C" becomes "B:D";
            // "1:3" fails as columns and is then tried as rows.
            for (bool column : {true, false}) {
                Part a, b;
                if (parsePart(token, column, &a) && parsePart(second, column, &b)) {
                    const int delta = column ? columns : rows;
                    const bool ok = shiftPart(&a, delta, column) && shiftPart(&b, delta, column);
                    out += ok ? partText(a, column) + QLatin1Char(':') + partText(b, column)
                              : QStringLiteral("#REF!");
                    i = end2;
                    break;
                }
            }
            // `i` reaches end2 only when a pair was written. Otherwise just the first word is
            // copied below, and the colon and second word take their normal turn.
            if (i == end2)
                continue;
        }
        out += token;
        i = end;
    }
    return out;
}

// Turns "= _xlfn.Concat(a1, "x y")" into "CONCAT(A1,"x y")". One leading "=" is dropped, and the
// result is meant for comparing.
QString normaliseFormula(const QString& f)
{
    QString out;
    out.reserve(f.size());
    qsizetype i = 0;
    while (i < f.size() && f[i].isSpace())
        ++i;
    if (i < f.size() && f[i] == QLatin1Char('='))
        ++i;
    static const QLatin1StringView prefixes[] = {
        QLatin1StringView("_xlfn."), QLatin1StringView("_xlws."), QLatin1StringView("_xlpm.")};
    while (i < f.size()) {
        const QChar c = f[i];
        if (c == QLatin1Char('"')) {
            const qsizetype end = quotedEnd(f, i);
            out += QStringView(f).mid(i, end - i);
            i = end;
            continue;
        }
        if (c == QLatin1Char('\'')) {
            const qsizetype end = quotedEnd(f, i);
            // Quoted sheet names are put in upper case like the rest, but the spaces inside them
            // are part of the name and stay.
            out += QStringView(f).mid(i, end - i).toString().toUpper();
            i = end;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        bool skipped = false;
        for (const auto& p : prefixes) {
            if (QStringView(f).mid(i).startsWith(p, Qt::CaseInsensitive)) {
                i += p.size();
                skipped = true;
                break;
            }
        }
        // Goes back to the top instead of copying, so that stacked prefixes such as "_xlfn._xlws."
        // are both removed.
        if (skipped)
            continue;
        out += c.toUpper();
        ++i;
    }
    return out;
}

} // namespace core
