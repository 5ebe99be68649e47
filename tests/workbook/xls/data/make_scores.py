# Builds scores.xlsx, which LibreOffice then saves as scores.xls (see README.md).
import sys
from openpyxl import Workbook
from openpyxl.chart import BarChart, Reference
from openpyxl.formatting.rule import FormulaRule
from openpyxl.styles import PatternFill
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation

wb = Workbook()
ws = wb.active
ws.title = "採点"
ws["A1"] = "小テスト"
ws["H1"] = 10
ws.append([])
for i, header in enumerate(["番号", "氏名", "解答", "点数"], start=1):
    ws.cell(row=2, column=i, value=header)
scores = [7, 9, 4, 10, 6, 8, 5, 9, 3, 8]
for k, score in enumerate(scores):
    row = 3 + k
    ws.cell(row=row, column=1, value=k + 1)
    ws.cell(row=row, column=2, value="生徒%d" % (k + 1))
    ws.cell(row=row, column=3, value="解答%d" % (k + 1))
    ws.cell(row=row, column=4, value=score)
    ws.cell(row=row, column=6, value="=D%d/$H$1" % row)
ws["F13"] = "=SUM(D3:D12)"
# Conditional format and validation reaching below the used rows.
ws.conditional_formatting.add(
    "D3:D40", FormulaRule(formula=["D3>=$H$1-1"], fill=PatternFill("solid", start_color="FFFF00")))
dv = DataValidation(type="whole", operator="between", formula1="0", formula2="$H$1")
ws.add_data_validation(dv)
dv.add("D3:D40")
ws.merge_cells("D45:E45")
chart = BarChart()
chart.add_data(Reference(ws, min_col=4, min_row=2, max_row=12), titles_from_data=True)
chart.set_categories(Reference(ws, min_col=2, min_row=3, max_row=12))
ws.add_chart(chart, "J2")

summary = wb.create_sheet("集計")
summary["A1"] = "=SUM(採点!D3:D12)"
summary["A2"] = "=SUM(点数)"
summary["A3"] = "=採点!D3+採点!B3"
for row in range(4, 14):
    summary.cell(row=row, column=1, value="=採点!D%d*2" % (row - 1))
summary["B1"] = "=SUM(採点!A3:A12)"
summary["C1"] = "=SUM(採点!D3:D100)"  # reaches below the used rows
chart2 = BarChart()
chart2.add_data(Reference(ws, min_col=4, min_row=2, max_row=12), titles_from_data=True)
summary.add_chart(chart2, "D2")
wb.defined_names.append(DefinedName("点数", attr_text="採点!$D$3:$D$12"))
wb.active = 0
wb.save(sys.argv[1])
