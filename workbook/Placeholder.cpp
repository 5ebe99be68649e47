// placeholder until the workbook layer lands
