# Builds classes.xlsx, which LibreOffice then saves as classes.xls (see README.md).
import sys
from openpyxl import Workbook

wb = Workbook()
first = wb.active
first.title = "ClassA"
second = wb.create_sheet("ClassB")
for k, ws in enumerate((first, second)):
    ws["A1"], ws["B1"], ws["C1"], ws["D1"] = "番号", "氏名", "解答", "点数"
    for i in range(10):
        row = 2 + i
        ws.cell(row=row, column=1, value=i + 1)
        ws.cell(row=row, column=2, value="生徒%d" % (k * 10 + i + 1))
        ws.cell(row=row, column=3, value="解答%d" % (i + 1))
        ws.cell(row=row, column=4, value=(i * 7 + k * 3) % 10 + 1)
summary = wb.create_sheet("Summary")
summary["B5"] = "合計"
summary["C5"] = "=SUM(ClassA:ClassB!D2:D11)"
wb.active = 0
wb.save(sys.argv[1] if len(sys.argv) > 1 else "classes.xlsx")
