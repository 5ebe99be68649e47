#include "workbook/CellText.h"
