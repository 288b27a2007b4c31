#!/usr/bin/env python3
"""Writes report.odt (odfpy) and letter.docx (python-docx) into the folder given, so that the
readers meet documents written by programs other than the tests."""
import sys

import docx
from odf.opendocument import OpenDocumentText
from odf.table import Table, TableCell, TableColumn, TableRow
from odf.text import H, LineBreak, P, S, Span, Tab

folder = sys.argv[1]

letter = docx.Document()
letter.add_heading("A headng", 1)
paragraph = letter.add_paragraph("First paragraf with ")
paragraph.add_run("bold wrod").bold = True
paragraph.add_run(" and naïve 😀 speling.")
cells = letter.add_table(rows=1, cols=2)
cells.cell(0, 0).text = "tabel cell"
cells.cell(0, 1).text = "other"
letter.save(folder + "/letter.docx")

report = OpenDocumentText()
report.text.addElement(H(outlinelevel=1, text="A headng"))
paragraph = P(text="First paragraf with ")
paragraph.addElement(Span(text="spanned wrod"))
paragraph.addElement(S(c=3))
paragraph.addText("after 😀 spaces")
paragraph.addElement(Tab())
paragraph.addText("tabbed")
paragraph.addElement(LineBreak())
paragraph.addText("next line txet")
report.text.addElement(paragraph)
table = Table()
table.addElement(TableColumn(numbercolumnsrepeated=2))
row = TableRow()
for text in ("tabel cell", "other"):
    cell = TableCell()
    cell.addElement(P(text=text))
    row.addElement(cell)
table.addElement(row)
report.text.addElement(table)
report.save(folder + "/report.odt")
