// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workbook/xmlutil.h"

#include <QUrl>

namespace core::xml {

// Turns raw strings from OOXML parts into values that can be compared or looked up: namespace
// URIs, on/off flags, escaped text and relationship targets. nsOf folds the Transitional and
// Strict URIs of a vocabulary into one Ns value, so relationshipId needs a single test for both.
// To follow a reference, relsPartOf names the .rels part and parseRelationships reads it, passing
// each target through resolveTarget; the id from relationshipId can then be matched against
// Relationship::id.
Ns nsOf(QStringView uri)
{
    // Transitional URIs, then their Strict counterparts.
    static const struct
    {
        QLatin1StringView uri;
        Ns ns;
    } known[] = {
        {QLatin1StringView("http://schemas.openxmlformats.org/spreadsheetml/2006/main"), Ns::Main},
        {QLatin1StringView("http://purl.oclc.org/ooxml/spreadsheetml/main"), Ns::Main},
        {QLatin1StringView("http://schemas.openxmlformats.org/officeDocument/2006/relationships"),
         Ns::Rel},
        {QLatin1StringView("http://purl.oclc.org/ooxml/officeDocument/relationships"), Ns::Rel},
        {QLatin1StringView("http://schemas.openxmlformats.org/package/2006/relationships"),
         Ns::PackageRel},
        {QLatin1StringView("http://schemas.openxmlformats.org/drawingml/2006/main"), Ns::Drawing},
        {QLatin1StringView("http://purl.oclc.org/ooxml/drawingml/main"), Ns::Drawing},
        {QLatin1StringView("http://schemas.openxmlformats.org/drawingml/2006/chart"), Ns::Chart},
        {QLatin1StringView("http://purl.oclc.org/ooxml/drawingml/chart"), Ns::Chart},
        {QLatin1StringView("http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"),
         Ns::SheetDrawing},
        {QLatin1StringView("http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing"),
         Ns::SheetDrawing},
        {QLatin1StringView("http://schemas.openxmlformats.org/markup-compatibility/2006"),
         Ns::Compatibility},
        {QLatin1StringView("http://schemas.microsoft.com/office/drawing/2014/chartex"),
         Ns::ChartEx},
    };
    // The match is exact, so an unlisted URI or an empty one (no namespace) falls through to
    // Other.
    for (const auto& k : known) {
        if (uri == k.uri)
            return k.ns;
    }
    return Ns::Other;
}

QString relationshipId(const QXmlStreamReader& r)
{
    // The local name is not enough: a plain `id` attribute has no namespace and is passed over.
    for (const QXmlStreamAttribute& a : r.attributes()) {
        if (a.name() == QLatin1StringView("id") && nsOf(a.namespaceUri()) == Ns::Rel)
            return a.value().toString();
    }
    return {};
}

bool onOff(QStringView value, bool absent)
{
    // A missing attribute and an empty one both arrive here as empty. Other text, including
    // "TRUE", counts as false because the comparison is case-sensitive.
    if (value.isEmpty())
        return absent;
    return value == QLatin1StringView("1") || value == QLatin1StringView("true") ||
           value == QLatin1StringView("on");
}

QString unescapeXstring(const QString& s)
{
    if (!s.contains(QLatin1StringView("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // An escape spans seven characters, so i + 6 must still be a valid index.
        if (s[i] == QLatin1Char('_') && i + 6 < s.size() && s[i + 1] == QLatin1Char('x') &&
            s[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const uint code = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out.append(QChar(char16_t(code)));
                // The loop's own ++i takes the seventh character. Decoded output is not scanned
                // again, so "_x005F_x000D_" becomes the literal text "_x000D_".
                i += 6;
                continue;
            }
        }
        out.append(s[i]);
    }
    return out;
}

QString relsPartOf(const QString& part)
{
    // Without a slash the index is -1 and the folder is empty: "a.xml" gives "_rels/a.xml.rels".
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QLatin1StringView("_rels/") + part.mid(slash + 1) +
           QLatin1StringView(".rels");
}

QString resolveTarget(const QString& sourcePart, const QString& target)
{
    // Decoding comes before splitting, so encoded slashes and dots count as path syntax below.
    QString t = QUrl::fromPercentEncoding(target.toUtf8());
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    // A leading slash means the package root, so the source folder is left out.
    if (!t.startsWith(QLatin1Char('/'))) {
        const qsizetype slash = sourcePart.lastIndexOf(QLatin1Char('/'));
        if (slash > 0)
            parts = sourcePart.left(slash).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }
    // From "xl/worksheets/sheet1.xml", "../drawings/drawing1.xml" drops "worksheets" and gives
    // "xl/drawings/drawing1.xml".
    for (const QString& seg : t.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (seg == QLatin1StringView("."))
            continue;
        if (seg == QLatin1StringView("..")) {
            if (parts.isEmpty())
                return {};
            parts.removeLast();
            continue;
        }
        parts.append(seg);
    }
    return parts.join(QLatin1Char('/'));
}

bool parseRelationships(const QByteArray& bytes, const QString& sourcePart,
                        QList<Relationship>* out)
{
    QXmlStreamReader r(bytes);
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (r.name() != QLatin1StringView("Relationship"))
            continue;
        if (attr(r, QLatin1StringView("TargetMode"))
                .compare(QLatin1StringView("External"), Qt::CaseInsensitive) == 0)
            continue;
        Relationship rel;
        rel.id = attr(r, QLatin1StringView("Id"));
        const QString type = attr(r, QLatin1StringView("Type"));
        // Keeping the last segment makes Transitional and Strict types equal; a type without a
        // slash stays whole.
        rel.type = type.mid(type.lastIndexOf(QLatin1Char('/')) + 1);
        rel.target = resolveTarget(sourcePart, attr(r, QLatin1StringView("Target")));
        if (!rel.target.isEmpty())
            out->append(rel);
    }
    // Entries appended before an XML error remain in `out`, even though the result is false.
    return !r.hasError();
}

} // namespace core::xml
