#!/usr/bin/python3
"""Works on a workbook in a running LibreOffice Calc as a student would, and saves it as
Calc's "Save" does: in the file's own format.

    calc_student.py --pipe NAME --wait SECONDS      waits until the office answers
    calc_student.py --pipe NAME --terminate         ends the office
    calc_student.py --pipe NAME --file BOOK [--save | --save-as OTHER] [--keep-open] STEPS

STEPS is a JSON list of what the student does, each on a cell or range:
    {"cell": "B3", "do": "bold"}                     the toolbar's Bold
    {"cell": "A1", "do": "italic"} / "underline"
    {"cell": "A1", "do": "font", "name": "黑体"}      the toolbar's font name box
    {"cell": "A1", "do": "size", "points": 16}       the toolbar's font size box
    {"cell": "A1", "do": "color", "rgb": "FF0000"}   the toolbar's font colour
    {"cell": "A1:C3", "do": "border", "style": "thin"}   Format Cells, Borders: every line
    {"cell": "A1", "do": "halign", "value": "center"}    left, center, right
    {"cell": "A1", "do": "valign", "value": "center"}    top, center, bottom
    {"cell": "D2", "do": "type", "text": "=B2*C2"}       typed into the cell
    {"cell": "A1:B4", "do": "chart", "type": "bar", "title": "成绩"}   Insert Chart
        type: column, bar, line, pie, area

The steps go through Calc's own API. The view's dispatch commands (.uno:Bold, ...) would be
closer still, but the no-GUI build of LibreOffice aborts when a command makes the view build
its formula bar, whose UI files that build leaves out. So each step sets what the command
sets, as Calc 7.4 does it: Bold, Italic and the font size apply to the Western, Asian and
complex fonts alike; the font name box sets the font of the scripts the cell's text is written
in (the Asian font for Chinese text). With --keep-open the document stays open (a student who
has not closed it); the office's lock file stays beside it.
"""
import json
import os
import sys
import time

import uno
from com.sun.star.awt import Rectangle
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def connect(pipe, wait):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + wait
    while True:
        try:
            return resolver.resolve(
                "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except Exception:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.25)


def url(path):
    return uno.systemPathToFileUrl(os.path.abspath(path))


def script_types(ctx, text):
    """Which of Western (1), Asian (2) and complex (3) scripts the text is written in."""
    breaks = ctx.ServiceManager.createInstanceWithContext(
        "com.sun.star.i18n.BreakIterator", ctx)
    found = set()
    for i in range(len(text)):
        kind = breaks.getScriptType(text, i)
        if kind in (1, 2, 3):
            found.add(kind)
    return found or {1}


class Student:
    def __init__(self, ctx, doc):
        self.ctx = ctx
        self.doc = doc
        self.sheet = doc.getSheets().getByIndex(0)

    def cells(self, name):
        return self.sheet.getCellRangeByName(name)

    def each_cell(self, name):
        area = self.cells(name).getRangeAddress()
        for row in range(area.StartRow, area.EndRow + 1):
            for column in range(area.StartColumn, area.EndColumn + 1):
                yield self.sheet.getCellByPosition(column, row)

    def all_scripts(self, name, prop_name, value):
        for suffix in ("", "Asian", "Complex"):
            setattr(self.cells(name), prop_name + suffix, value)

    def font(self, name, font):
        for cell in self.each_cell(name):
            for kind in script_types(self.ctx, cell.getString()):
                suffix = {1: "", 2: "Asian", 3: "Complex"}[kind]
                setattr(cell, "CharFontName" + suffix, font)

    def border(self, name, style):
        from com.sun.star.table import BorderLine2, TableBorder2
        widths = {"thin": 26, "medium": 53, "thick": 79}
        line = BorderLine2()
        line.Color = 0
        line.LineStyle = 0  # solid
        line.LineWidth = widths[style]
        border = TableBorder2()
        for side in ("Top", "Bottom", "Left", "Right", "Horizontal", "Vertical"):
            setattr(border, side + "Line", line)
            setattr(border, "Is" + side + "LineValid", True)
        self.cells(name).TableBorder2 = border

    def chart(self, name, kind, title):
        # What the chart wizard leaves: a chart of the selected range, its type and title.
        area = self.cells(name).getRangeAddress()
        charts = self.sheet.getCharts()
        chart_name = "Chart%d" % (charts.getCount() + 1)
        charts.addNewByName(chart_name, Rectangle(8000, 1000, 12000, 8000), (area,), True,
                            True)
        chart = charts.getByName(chart_name).getEmbeddedObject()
        diagrams = {"column": "BarDiagram", "bar": "BarDiagram", "line": "LineDiagram",
                    "pie": "PieDiagram", "area": "AreaDiagram"}
        chart.setDiagram(chart.createInstance("com.sun.star.chart." + diagrams[kind]))
        if kind == "bar":
            chart.getDiagram().Vertical = True
        if title:
            chart.HasMainTitle = True
            chart.getTitle().String = title

    def act(self, step):
        from com.sun.star.awt.FontWeight import BOLD
        from com.sun.star.awt.FontSlant import ITALIC
        from com.sun.star.awt.FontUnderline import SINGLE
        cell, what = step["cell"], step["do"]
        if what == "bold":
            self.all_scripts(cell, "CharWeight", BOLD)
        elif what == "italic":
            self.all_scripts(cell, "CharPosture", ITALIC)
        elif what == "underline":
            self.cells(cell).CharUnderline = SINGLE
        elif what == "font":
            self.font(cell, step["name"])
        elif what == "size":
            self.all_scripts(cell, "CharHeight", float(step["points"]))
        elif what == "color":
            self.cells(cell).CharColor = int(step["rgb"], 16)
        elif what == "border":
            self.border(cell, step["style"])
        elif what == "halign":
            from com.sun.star.table.CellHoriJustify import LEFT, CENTER, RIGHT
            self.cells(cell).HoriJustify = {"left": LEFT, "center": CENTER,
                                            "right": RIGHT}[step["value"]]
        elif what == "valign":
            from com.sun.star.table.CellVertJustify import TOP, CENTER, BOTTOM
            self.cells(cell).VertJustify = {"top": TOP, "center": CENTER,
                                            "bottom": BOTTOM}[step["value"]]
        elif what == "type":
            text = step["text"]
            target = self.cells(cell)
            if text.startswith("="):
                target.setFormula(text)
            else:
                target.setString(text)
        elif what == "chart":
            self.chart(cell, step["type"], step.get("title", ""))
        else:
            raise ValueError("unknown step: %r" % what)


FILTERS = {"xlsx": "Calc MS Excel 2007 XML", "xls": "MS Excel 97", "ods": "calc8"}


def main(argv):
    args = {}
    rest = []
    i = 1
    while i < len(argv):
        if argv[i] in ("--pipe", "--file", "--save-as", "--wait"):
            args[argv[i]] = argv[i + 1]
            i += 2
        elif argv[i] in ("--terminate", "--save", "--keep-open"):
            args[argv[i]] = True
            i += 1
        else:
            rest.append(argv[i])
            i += 1
    ctx = connect(args["--pipe"], float(args.get("--wait", "30")))
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    if "--terminate" in args:
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes down with the office
        return 0
    if "--file" not in args:
        return 0
    doc = desktop.loadComponentFromURL(url(args["--file"]), "_blank", 0,
                                       (prop("Hidden", True),))
    if doc is None:
        print("LibreOffice cannot open " + args["--file"], file=sys.stderr)
        return 1
    try:
        student = Student(ctx, doc)
        for step in json.loads(rest[0]) if rest else []:
            student.act(step)
        if "--save-as" in args:
            target = args["--save-as"]
            doc.storeToURL(url(target),
                           (prop("FilterName", FILTERS[target.rsplit(".", 1)[-1].lower()]),))
        elif "--save" in args:
            doc.store()  # keeps the file's format, as "Keep current format" does
    finally:
        if "--keep-open" not in args:
            doc.close(True)
    return 0


if __name__ == "__main__":
    code = main(sys.argv)
    sys.stdout.flush()
    sys.stderr.flush()
    # The Python bridge sometimes crashes while it is torn down; the work is done by now.
    os._exit(code)
