// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the XML side of the .xlsx reader, past the zip layer (mutated deflate
// data rarely inflates): the first byte picks a part of a small valid workbook, the rest of
// the input replaces that part. Seeds: any XML, or nothing.
#include "core/workbook/compare.h"
#include "core/workbook/workbook.h"
#include "core/workbook/xlsxreader.h"
#include "core/workbook/zippackage.h"

#include <QHash>

#include <cstddef>
#include <cstdint>

namespace {

// Feeds the .xlsx reader a package held in memory, so that changed XML reaches the parsers
// directly. kParts is a complete small workbook; for each input LLVMFuzzerTestOneInput copies it
// into a MemoryParts, overwrites one part and calls core::readXlsx. When the reader reports no
// error, a block of cells is looked up too, so that the styles and cells it built are used and not
// only parsed. Nothing carries over between inputs, since the source is built anew each time.
#define MAIN_NS "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
// REL_NS is for the r:id attributes inside parts, PKG_NS for the .rels parts themselves. They are
// macros because the part texts join them as adjacent string literals.
#define REL_NS "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
#define PKG_NS "http://schemas.openxmlformats.org/package/2006/relationships"

// Pairs of part name and content, chained by the relationships: _rels/.rels leads to the workbook,
// its rels to the sheet, styles, strings and theme, the sheet's to the drawing and the drawing's
// to the chart. A renamed part needs its Target changed as well. The position matters too: the
// first byte of a saved input means an index here, so a part inserted in the middle changes what
// old inputs replace.
const char* const kParts[][2] = {
    {"xl/worksheets/sheet1.xml",
     "<worksheet xmlns=\"" MAIN_NS "\" xmlns:r=\"" REL_NS "\"><cols><col min=\"2\" max=\"3\" "
     "style=\"1\"/></cols><sheetData><row r=\"1\" s=\"1\" customFormat=\"1\"><c r=\"A1\" "
     "t=\"s\" s=\"1\"><v>0</v></c><c t=\"inlineStr\"><is><r><t>a</t></r><rPh><t>b</t></rPh>"
     "</is></c></row><row><c r=\"A2\"><f t=\"shared\" ref=\"A2:B3\" si=\"0\">$A1+B$1</f></c><c "
     "r=\"B3\"><f t=\"shared\" si=\"0\"/><v>1</v></c></row></sheetData><drawing "
     "r:id=\"rId1\"/></worksheet>"},
    {"xl/styles.xml",
     "<styleSheet xmlns=\"" MAIN_NS "\"><fonts><font/><font><b/><u val=\"double\"/><sz "
     "val=\"14\"/><color theme=\"4\" tint=\"0.4\"/><name val=\"Arial\"/></font></fonts><borders>"
     "<border/><border><left style=\"thin\"/></border></borders><cellXfs><xf/><xf fontId=\"1\" "
     "borderId=\"1\"><alignment horizontal=\"center\"/></xf></cellXfs><colors><indexedColors>"
     "<rgbColor rgb=\"FF102030\"/></indexedColors></colors></styleSheet>"},
    {"xl/sharedStrings.xml", "<sst xmlns=\"" MAIN_NS "\"><si><t>x_x000D_</t></si></sst>"},
    {"xl/workbook.xml",
     "<workbook xmlns=\"" MAIN_NS "\" xmlns:r=\"" REL_NS "\"><sheets><sheet name=\"S\" "
     "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
    {"xl/theme/theme1.xml",
     "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>"
     "<a:clrScheme><a:dk1><a:sysClr lastClr=\"000000\"/></a:dk1><a:accent1><a:srgbClr "
     "val=\"4F81BD\"/></a:accent1></a:clrScheme></a:themeElements></a:theme>"},
    {"xl/drawings/drawing1.xml",
     "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
     "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
     "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" xmlns:r=\"" REL_NS
     "\"><xdr:grpSp><c:chart r:id=\"rId1\"/></xdr:grpSp><mc:AlternateContent><mc:Choice>"
     "<c:chart r:id=\"rId1\"/></mc:Choice><mc:Fallback/></mc:AlternateContent></xdr:wsDr>"},
    {"xl/charts/chart1.xml",
     "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
     "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:title><c:tx>"
     "<c:rich><a:p><a:r><a:t>T</a:t></a:r></a:p></c:rich></c:tx></c:title><c:plotArea>"
     "<c:barChart><c:barDir val=\"bar\"/><c:ser><c:tx><c:strRef><c:f>S!$A$1</c:f></c:strRef>"
     "</c:tx></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>"},
    {"_rels/.rels",
     "<Relationships xmlns=\"" PKG_NS "\"><Relationship Id=\"rId1\" Type=\"x/officeDocument\" "
     "Target=\"xl/workbook.xml\"/></Relationships>"},
    {"xl/_rels/workbook.xml.rels",
     "<Relationships xmlns=\"" PKG_NS "\"><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
     "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"x/styles\" "
     "Target=\"/xl/styles.xml\"/><Relationship Id=\"rId3\" Type=\"x/sharedStrings\" "
     "Target=\"sharedStrings.xml\"/><Relationship Id=\"rId4\" Type=\"x/theme\" "
     "Target=\"theme/theme1.xml\"/></Relationships>"},
    {"xl/worksheets/_rels/sheet1.xml.rels",
     "<Relationships xmlns=\"" PKG_NS "\"><Relationship Id=\"rId1\" Type=\"x/drawing\" "
     "Target=\"../drawings/drawing1.xml\"/></Relationships>"},
    {"xl/drawings/_rels/drawing1.xml.rels",
     "<Relationships xmlns=\"" PKG_NS "\"><Relationship Id=\"rId1\" Type=\"x/chart\" "
     "Target=\"../charts/chart1.xml\"/></Relationships>"},
};
// Taken from the table, so a part added there can be picked without further change.
constexpr int kPartCount = sizeof(kParts) / sizeof(kParts[0]);

// Serves the parts from a hash in place of a zip file. Both lookups use the same key, so contains
// and read agree on whether a part is there.
class MemoryParts : public core::PartSource
{
public:
    QHash<QString, QByteArray> parts;
    bool contains(const QString& part) const override { return parts.contains(core::zipKey(part)); }
    bool read(const QString& part, QByteArray* out) override
    {
        const auto it = parts.constFind(core::zipKey(part));
        // *out stays untouched for a missing part; false is the sign.
        if (it == parts.constEnd())
            return false;
        *out = *it;
        return true;
    }
    QString error() const override { return QStringLiteral("missing part"); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The picking byte is read below, so an empty input stops here; a single byte is enough and
    // makes the picked part empty.
    if (size < 1)
        return 0;
    MemoryParts source;
    for (const auto& part : kParts)
        source.parts.insert(QLatin1StringView(part[0]), QByteArray(part[1]));
    // insert replaces the entry of the same name, so the other parts stay valid. With 11 parts a
    // first byte of 13 gives index 2, the shared strings.
    source.parts.insert(QLatin1StringView(kParts[data[0] % kPartCount][0]),
                        QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    const auto wb = core::readXlsx(source, 1);
    if (!wb->error.isEmpty())
        return 0;
    // The block is larger than the seed sheet's few cells, so missing cells are asked for as well.
    for (int c = 1; c <= 16; ++c) {
        for (int r = 1; r <= 16; ++r) {
            wb->styleAt(r, c);
            wb->find(r, c);
        }
    }
    return 0;
}
