#pragma once
#include <string>

// Where the export saves its copy: the source path with "2" before its extension
// ("answers.xlsx" -> "answers2.xlsx"); a name without an extension just gets "2".
std::string WorkbookCopyName(const std::string& sourcePath);
