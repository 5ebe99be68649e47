# Run inside LibreOffice: soffice --headless "vnd.sun.star.script:..." is awkward, so this
# connects to a listening soffice. Adds two pivot tables to scores.xls's sheet 採点.
import sys, time, uno
from com.sun.star.beans import PropertyValue
from com.sun.star.table import CellAddress, CellRangeAddress

def prop(name, value):
    p = PropertyValue(); p.Name = name; p.Value = value; return p

local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
for _ in range(60):
    try:
        ctx = resolver.resolve("uno:socket,host=127.0.0.1,port=2002;urp;StarOffice.ComponentContext"); break
    except Exception:
        time.sleep(1)
desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(sys.argv[1]), "_blank", 0, (prop("Hidden", True),))
sheet = doc.Sheets.getByIndex(0)
def add(name, col, row):
    tables = sheet.getDataPilotTables()
    desc = tables.createDataPilotDescriptor()
    desc.setSourceRange(CellRangeAddress(0, 0, 1, 3, 11))  # A2:D12
    fields = desc.getDataPilotFields()
    f = fields.getByIndex(1); f.Orientation = uno.Enum("com.sun.star.sheet.DataPilotFieldOrientation", "ROW")
    f = fields.getByIndex(3); f.Orientation = uno.Enum("com.sun.star.sheet.DataPilotFieldOrientation", "DATA")
    tables.insertNewByName(name, CellAddress(0, col, row), desc)
add(sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
doc.storeToURL(uno.systemPathToFileUrl(sys.argv[2]), (prop("FilterName", "MS Excel 97"),))
doc.close(True)
