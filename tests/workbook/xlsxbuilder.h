// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Hand-made .xlsx packages for cases no writer produces: other prefixes and namespaces,
// theme colours, shared formulas, broken or hostile parts.
class XlsxBuilder
{
public:
    // A workbook whose sheet 1 holds `sheetData` (the rows) and `after` (elements that
    // follow sheetData, e.g. <drawing>). Styles, strings, drawings are added with set().
    explicit XlsxBuilder(const QByteArray& sheetData = {}, const QByteArray& after = {});

    XlsxBuilder& set(const QString& part, const QByteArray& bytes);
    XlsxBuilder& remove(const QString& part);
    // Adds a relationship of xl/workbook.xml ("styles", "sharedStrings", "theme").
    XlsxBuilder& relate(const QString& type, const QString& target);
    // A drawing with one chart part per entry of `charts`; `drawingXml` replaces the default.
    XlsxBuilder& charts(const QList<QByteArray>& charts, const QByteArray& drawingXml = {});

    QByteArray bytes() const;

    static QByteArray sheet(const QByteArray& sheetData, const QByteArray& after = {});

private:
    QMap<QString, QByteArray> m_parts;
    QByteArray m_workbookRels;
    int m_nextRel = 2;
};

// Zips the parts as they are (stored names, deflated data).
QByteArray zipParts(const QMap<QString, QByteArray>& parts);
