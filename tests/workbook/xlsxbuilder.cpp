// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsxbuilder.h"

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

namespace {

const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const QByteArray kPkg = "http://schemas.openxmlformats.org/package/2006/relationships";

// `type` is only the last segment of the relationship type: "chart" becomes kRel + "/chart". The
// arguments go in without XML escaping, so they must already be valid attribute text.
QByteArray rel(const QByteArray& id, const QByteArray& type, const QByteArray& target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRel + "/" + type + "\" Target=\"" + target +
           "\"/>";
}

// The enclosing element uses the package namespace kPkg, while kRel serves for the types inside it
// and for r:id attributes in the other parts.
QByteArray rels(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + kPkg + "\">" +
           body + "</Relationships>";
}

} // namespace

// `after` lands inside the worksheet element, where the r prefix is already declared, so it can
// hold <drawing r:id="rId1"/> as it is.
QByteArray XlsxBuilder::sheet(const QByteArray& sheetData, const QByteArray& after)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + kMain +
           "\" xmlns:r=\"" + kRel + "\"><sheetData>" + sheetData + "</sheetData>" + after +
           "</worksheet>";
}

// Builds the shortest chain a reader can follow: _rels/.rels leads to xl/workbook.xml, whose rId1
// leads to sheet1.xml.
XlsxBuilder::XlsxBuilder(const QByteArray& sheetData, const QByteArray& after)
{
    m_parts.insert(QStringLiteral("[Content_Types].xml"),
                   "<?xml version=\"1.0\"?><Types "
                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    m_parts.insert(QStringLiteral("_rels/.rels"),
                   rels(rel("rId1", "officeDocument", "xl/workbook.xml")));
    m_parts.insert(QStringLiteral("xl/workbook.xml"),
                   "<?xml version=\"1.0\"?><workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
                       "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" "
                       "r:id=\"rId1\"/></sheets></workbook>");
    // Kept outside m_parts as a bare list so that relate() can append to it; bytes() adds the
    // enclosing element. rId1 is used up here, which is why m_nextRel starts at 2.
    m_workbookRels = rel("rId1", "worksheet", "worksheets/sheet1.xml");
    m_parts.insert(QStringLiteral("xl/worksheets/sheet1.xml"), sheet(sheetData, after));
}

// Replaces a part of the same name, defaults included. The exception is
// xl/_rels/workbook.xml.rels, which bytes() writes over; use relate() for that one.
XlsxBuilder& XlsxBuilder::set(const QString& part, const QByteArray& bytes)
{
    m_parts.insert(part, bytes);
    return *this;
}

XlsxBuilder& XlsxBuilder::remove(const QString& part)
{
    m_parts.remove(part);
    return *this;
}

// Adds only the link; the part itself still needs set(). Targets are relative to xl/, so
// "styles.xml" means xl/styles.xml. The first call gets rId2, the next rId3.
XlsxBuilder& XlsxBuilder::relate(const QString& type, const QString& target)
{
    m_workbookRels += rel("rId" + QByteArray::number(m_nextRel++), type.toUtf8(), target.toUtf8());
    return *this;
}

// The sheet must refer to the drawing itself, through `after`, as rId1. A second call overwrites
// from chart1.xml upwards, so three charts followed by one leave chart2.xml and chart3.xml in the
// package.
XlsxBuilder& XlsxBuilder::charts(const QList<QByteArray>& charts, const QByteArray& drawingXml)
{
    QByteArray frames, drawingRels;
    for (int i = 0; i < charts.size(); ++i) {
        // The same id has to appear in the frame and in the drawing's relationships. For i = 0 it
        // is rId1, pointing to ../charts/chart1.xml, which resolves from xl/drawings/ to
        // xl/charts/chart1.xml.
        const QByteArray id = "rId" + QByteArray::number(i + 1);
        frames += "<xdr:twoCellAnchor><xdr:graphicFrame><a:graphic><a:graphicData><c:chart "
                  "r:id=\"" +
                  id + "\"/></a:graphicData></a:graphic></xdr:graphicFrame></xdr:twoCellAnchor>";
        drawingRels += rel(id, "chart", "../charts/chart" + QByteArray::number(i + 1) + ".xml");
        m_parts.insert(QStringLiteral("xl/charts/chart%1.xml").arg(i + 1), charts[i]);
    }
    // A caller's own drawing drops the generated frames but keeps the generated relationships, so
    // it reaches its charts as rId1, rId2 and so on, in list order.
    QByteArray drawing =
        drawingXml.isEmpty()
            ? "<?xml version=\"1.0\"?><xdr:wsDr "
              "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
              "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
              "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" xmlns:r=\"" +
                  kRel + "\">" + frames + "</xdr:wsDr>"
            : drawingXml;
    m_parts.insert(QStringLiteral("xl/drawings/drawing1.xml"), drawing);
    m_parts.insert(QStringLiteral("xl/drawings/_rels/drawing1.xml.rels"), rels(drawingRels));
    m_parts.insert(QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels"),
                   rels(rel("rId1", "drawing", "../drawings/drawing1.xml")));
    return *this;
}

QByteArray XlsxBuilder::bytes() const
{
    // Works on a copy, so the builder can be changed and asked for its bytes again.
    QMap<QString, QByteArray> parts = m_parts;
    parts.insert(QStringLiteral("xl/_rels/workbook.xml.rels"), rels(m_workbookRels));
    return zipParts(parts);
}

QByteArray zipParts(const QMap<QString, QByteArray>& parts)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("p.zip")));
    int err = 0;
    zip_t* z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return {};
    // QMap iterates in key order, which puts [Content_Types].xml before _rels/.rels and the xl/
    // parts, whatever the order of the set() calls.
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        // The final 0 tells libzip not to free the data, which still belongs to the map.
        zip_source_t* src = zip_source_buffer(z, it->constData(), it->size(), 0);
        zip_file_add(z, it.key().toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    }
    zip_close(z); // copies the buffers, which are still alive here
    QFile f(dir.filePath(QStringLiteral("p.zip")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
