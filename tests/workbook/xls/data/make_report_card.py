# Builds report_card.xlsx, which LibreOffice then saves as report_card.xls (see README.md).
import sys
from openpyxl import Workbook
from openpyxl.workbook.defined_name import DefinedName

wb = Workbook()
cls = wb.active
cls.title = "Class"
cls.append(["No", "Name", "Answer", "Score"])
scores = [7, 9, 4, 10, 6, 8, 5, 9, 3, 8]
for k, score in enumerate(scores, start=1):
    cls.append([k, "Student %d" % k, "Answer %d" % k, score])

card = wb.create_sheet("Card")
card["A1"] = "No"
card["B1"] = 3
formulas = [
    "=VLOOKUP(B1,Class!$A$2:$D$11,4,FALSE)",
    "=INDEX(Class!$A$2:$D$11,MATCH(B1,Class!$A$2:$A$11,0),4)",
    "=OFFSET(Class!$A$1,B1,3)",
    "=SUM(OFFSET(Class!$A$2,0,3,10,1))",
    "=INDEX(Class!$A$1:$D$1,4)",
    "=VLOOKUP(B1,Scores,4,FALSE)",
    "=VLOOKUP(B1,Class!$A$2:$D$11,2,FALSE)",
    "=OFFSET(Class!$E$1,B1,-2)",
]
for row, formula in enumerate(formulas, start=2):
    card.cell(row=row, column=2, value=formula)
wb.defined_names.append(DefinedName("Scores", attr_text="Class!$A$2:$D$11"))
wb.save(sys.argv[1] if len(sys.argv) > 1 else "report_card.xlsx")
