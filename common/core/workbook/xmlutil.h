// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QXmlStreamReader>

// Helpers for reading OOXML parts with QXmlStreamReader. Elements are matched by namespace
// and local name, never by prefix: real files use prefixes such as `x:` and the Strict
// namespaces as well as the Transitional ones.
namespace core::xml {

enum class Ns {
    Other,
    Main,          // spreadsheetml main
    Rel,           // officeDocument relationships (r:id attributes)
    PackageRel,    // _rels/*.rels parts
    Drawing,       // drawingml main (a:)
    Chart,         // drawingml chart (c:)
    SheetDrawing,  // spreadsheetDrawing (xdr:)
    Compatibility, // markup compatibility (mc:)
    ChartEx,       // Office 2016 charts (cx:)
};

Ns nsOf(QStringView uri);

inline bool isElement(const QXmlStreamReader& r, Ns ns, QLatin1StringView local)
{
    return r.name() == local && nsOf(r.namespaceUri()) == ns;
}

// An attribute without a prefix.
inline QString attr(const QXmlStreamReader& r, QLatin1StringView local)
{
    return r.attributes().value(local).toString();
}

// The r:id attribute, whatever its prefix and relationship namespace.
QString relationshipId(const QXmlStreamReader& r);

// ST_OnOff: "1", "true", "on" are true; an absent value is `absent`.
bool onOff(QStringView value, bool absent);

// Decodes the `_xHHHH_` escapes of ST_Xstring.
QString unescapeXstring(const QString& s);

struct Relationship
{
    QString id;
    QString type;   // last path segment of the type URI, e.g. "worksheet"
    QString target; // part name, resolved against the source part
};

// The relationships part of `part` (e.g. "xl/_rels/workbook.xml.rels" for "xl/workbook.xml").
QString relsPartOf(const QString& part);
// Parses a .rels part; false when its XML is malformed. External targets are left out.
bool parseRelationships(const QByteArray& bytes, const QString& sourcePart,
                        QList<Relationship>* out);
// `target` resolved against the folder of `sourcePart`; empty when it climbs above the root.
QString resolveTarget(const QString& sourcePart, const QString& target);

} // namespace core::xml
