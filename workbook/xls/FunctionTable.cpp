/*
 * Maps the function number carried by PtgFunc and PtgFuncVar to a name and a fixed argument count,
 * found by binary search in a constant table sorted by number. The renderer in FormulaText.cpp
 * uses the fixed count when PtgFunc gives none. For a number not found, it writes FUNCTION_n when
 * the token carries a count and fails otherwise.
 */
#include "workbook/xls/FunctionTable.h"

#include <algorithm>
#include <iterator>

namespace xls {
namespace {

// One row of the table. The name is a view onto a string literal, so the name handed out in a
// BuiltInFunction stays valid for the life of the program.
struct Entry {
  // The number as a token carries it. Rows must stay in ascending order without repeats, because
  // lookup depends on that order and takes the first match.
  uint16_t index;
  // The name exactly as it is written in formula text.
  std::string_view name;
  // The argument count for a fixed-count function, or kVar. Zero is a valid count: NA, PI, RAND,
  // NOW, TODAY, TRUE and FALSE take no arguments and render as "PI()".
  int fixedArgs;
};

// Marks a function whose count varies. The renderer cannot render such a function from a PtgFunc
// token, which carries no count; only PtgFuncVar supplies one.
constexpr int kVar = -1;

// Sorted by number. The worksheet functions of the BIFF8 table; macro-sheet-only ones are
// left out and show in the fallback form.
constexpr Entry kFunctions[] = {
    {0, "COUNT", kVar},         {1, "IF", kVar},            {2, "ISNA", 1},             {3, "ISERROR", 1},
    {4, "SUM", kVar},           {5, "AVERAGE", kVar},       {6, "MIN", kVar},           {7, "MAX", kVar},
    {8, "ROW", kVar},           {9, "COLUMN", kVar},        {10, "NA", 0},              {11, "NPV", kVar},
    {12, "STDEV", kVar},        {13, "DOLLAR", kVar},       {14, "FIXED", kVar},        {15, "SIN", 1},
    {16, "COS", 1},             {17, "TAN", 1},             {18, "ATAN", 1},            {19, "PI", 0},
    {20, "SQRT", 1},            {21, "EXP", 1},             {22, "LN", 1},              {23, "LOG10", 1},
    {24, "ABS", 1},             {25, "INT", 1},             {26, "SIGN", 1},            {27, "ROUND", 2},
    {28, "LOOKUP", kVar},       {29, "INDEX", kVar},        {30, "REPT", 2},            {31, "MID", 3},
    {32, "LEN", 1},             {33, "VALUE", 1},           {34, "TRUE", 0},            {35, "FALSE", 0},
    {36, "AND", kVar},          {37, "OR", kVar},           {38, "NOT", 1},             {39, "MOD", 2},
    {40, "DCOUNT", 3},          {41, "DSUM", 3},            {42, "DAVERAGE", 3},        {43, "DMIN", 3},
    {44, "DMAX", 3},            {45, "DSTDEV", 3},          {46, "VAR", kVar},          {47, "DVAR", 3},
    {48, "TEXT", 2},            {49, "LINEST", kVar},       {50, "TREND", kVar},        {51, "LOGEST", kVar},
    {52, "GROWTH", kVar},       {56, "PV", kVar},           {57, "FV", kVar},           {58, "NPER", kVar},
    {59, "PMT", kVar},          {60, "RATE", kVar},         {61, "MIRR", 3},            {62, "IRR", kVar},
    {63, "RAND", 0},            {64, "MATCH", kVar},        {65, "DATE", 3},            {66, "TIME", 3},
    {67, "DAY", 1},             {68, "MONTH", 1},           {69, "YEAR", 1},            {70, "WEEKDAY", kVar},
    {71, "HOUR", 1},            {72, "MINUTE", 1},          {73, "SECOND", 1},          {74, "NOW", 0},
    {75, "AREAS", 1},           {76, "ROWS", 1},            {77, "COLUMNS", 1},         {78, "OFFSET", kVar},
    {82, "SEARCH", kVar},       {83, "TRANSPOSE", 1},       {86, "TYPE", 1},            {97, "ATAN2", 2},
    {98, "ASIN", 1},            {99, "ACOS", 1},            {100, "CHOOSE", kVar},      {101, "HLOOKUP", kVar},
    {102, "VLOOKUP", kVar},     {105, "ISREF", 1},          {109, "LOG", kVar},         {111, "CHAR", 1},
    {112, "LOWER", 1},          {113, "UPPER", 1},          {114, "PROPER", 1},         {115, "LEFT", kVar},
    {116, "RIGHT", kVar},       {117, "EXACT", 2},          {118, "TRIM", 1},           {119, "REPLACE", 4},
    {120, "SUBSTITUTE", kVar},  {121, "CODE", 1},           {124, "FIND", kVar},        {125, "CELL", kVar},
    {126, "ISERR", 1},          {127, "ISTEXT", 1},         {128, "ISNUMBER", 1},       {129, "ISBLANK", 1},
    {130, "T", 1},              {131, "N", 1},              {140, "DATEVALUE", 1},      {141, "TIMEVALUE", 1},
    {142, "SLN", 3},            {143, "SYD", 4},            {144, "DDB", kVar},         {148, "INDIRECT", kVar},
    {162, "CLEAN", 1},          {163, "MDETERM", 1},        {164, "MINVERSE", 1},       {165, "MMULT", 2},
    {167, "IPMT", kVar},        {168, "PPMT", kVar},        {169, "COUNTA", kVar},      {183, "PRODUCT", kVar},
    {184, "FACT", 1},           {189, "DPRODUCT", 3},       {190, "ISNONTEXT", 1},      {193, "STDEVP", kVar},
    {194, "VARP", kVar},        {195, "DSTDEVP", 3},        {196, "DVARP", 3},          {197, "TRUNC", kVar},
    {198, "ISLOGICAL", 1},      {199, "DCOUNTA", 3},        {204, "USDOLLAR", kVar},    {205, "FINDB", kVar},
    {206, "SEARCHB", kVar},     {207, "REPLACEB", 4},       {208, "LEFTB", kVar},       {209, "RIGHTB", kVar},
    {210, "MIDB", 3},           {211, "LENB", 1},           {212, "ROUNDUP", 2},        {213, "ROUNDDOWN", 2},
    {214, "ASC", 1},            {215, "DBCS", 1},           {216, "RANK", kVar},        {219, "ADDRESS", kVar},
    {220, "DAYS360", kVar},     {221, "TODAY", 0},          {222, "VDB", kVar},         {227, "MEDIAN", kVar},
    {228, "SUMPRODUCT", kVar},  {229, "SINH", 1},           {230, "COSH", 1},           {231, "TANH", 1},
    {232, "ASINH", 1},          {233, "ACOSH", 1},          {234, "ATANH", 1},          {235, "DGET", 3},
    {244, "INFO", 1},           {247, "DB", kVar},          {252, "FREQUENCY", 2},      {261, "ERROR.TYPE", 1},
    {269, "AVEDEV", kVar},      {270, "BETADIST", kVar},    {271, "GAMMALN", 1},        {272, "BETAINV", kVar},
    {273, "BINOMDIST", 4},      {274, "CHIDIST", 2},        {275, "CHIINV", 2},         {276, "COMBIN", 2},
    {277, "CONFIDENCE", 3},     {278, "CRITBINOM", 3},      {279, "EVEN", 1},           {280, "EXPONDIST", 3},
    {281, "FDIST", 3},          {282, "FINV", 3},           {283, "FISHER", 1},         {284, "FISHERINV", 1},
    {285, "FLOOR", 2},          {286, "GAMMADIST", 4},      {287, "GAMMAINV", 3},       {288, "CEILING", 2},
    {289, "HYPGEOMDIST", 4},    {290, "LOGNORMDIST", 3},    {291, "LOGINV", 3},         {292, "NEGBINOMDIST", 3},
    {293, "NORMDIST", 4},       {294, "NORMSDIST", 1},      {295, "NORMINV", 3},        {296, "NORMSINV", 1},
    {297, "STANDARDIZE", 3},    {298, "ODD", 1},            {299, "PERMUT", 2},         {300, "POISSON", 3},
    {301, "TDIST", 3},          {302, "WEIBULL", 4},        {303, "SUMXMY2", 2},        {304, "SUMX2MY2", 2},
    {305, "SUMX2PY2", 2},       {306, "CHITEST", 2},        {307, "CORREL", 2},         {308, "COVAR", 2},
    {309, "FORECAST", 3},       {310, "FTEST", 2},          {311, "INTERCEPT", 2},      {312, "PEARSON", 2},
    {313, "RSQ", 2},            {314, "STEYX", 2},          {315, "SLOPE", 2},          {316, "TTEST", 4},
    {317, "PROB", kVar},        {318, "DEVSQ", kVar},       {319, "GEOMEAN", kVar},     {320, "HARMEAN", kVar},
    {321, "SUMSQ", kVar},       {322, "KURT", kVar},        {323, "SKEW", kVar},        {324, "ZTEST", kVar},
    {325, "LARGE", 2},          {326, "SMALL", 2},          {327, "QUARTILE", 2},       {328, "PERCENTILE", 2},
    {329, "PERCENTRANK", kVar}, {330, "MODE", kVar},        {331, "TRIMMEAN", 2},       {332, "TINV", 2},
    {336, "CONCATENATE", kVar}, {337, "POWER", 2},          {342, "RADIANS", 1},        {343, "DEGREES", 1},
    {344, "SUBTOTAL", kVar},    {345, "SUMIF", kVar},       {346, "COUNTIF", 2},        {347, "COUNTBLANK", 1},
    {350, "ISPMT", 4},          {351, "DATEDIF", 3},        {352, "DATESTRING", 1},     {353, "NUMBERSTRING", 2},
    {354, "ROMAN", kVar},       {358, "GETPIVOTDATA", kVar}, {359, "HYPERLINK", kVar},  {360, "PHONETIC", 1},
    {361, "AVERAGEA", kVar},    {362, "MAXA", kVar},        {363, "MINA", kVar},        {364, "STDEVPA", kVar},
    {365, "VARPA", kVar},       {366, "STDEVA", kVar},      {367, "VARA", kVar},        {368, "BAHTTEXT", 1},
    {369, "THAIDAYOFWEEK", 1},  {370, "THAIDIGIT", 1},      {371, "THAIMONTHOFYEAR", 1}, {372, "THAINUMSOUND", 1},
    {373, "THAINUMSTRING", 1},  {374, "THAISTRINGLENGTH", 1}, {375, "ISTHAIDIGIT", 1}, {376, "ROUNDBAHTDOWN", 1},
    {377, "ROUNDBAHTUP", 1},    {378, "THAIYEAR", 1},
};

}  // namespace

std::optional<BuiltInFunction> FunctionByIndex(uint16_t index) {
  // lower_bound needs the ascending order: a row placed out of order makes lookups near it miss
  // without any error.
  const auto found = std::lower_bound(std::begin(kFunctions), std::end(kFunctions), index,
                                      [](const Entry& entry, uint16_t at) { return entry.index < at; });
  // A number in a gap lands on the next row, whose number differs. For example, 53 lands on 56
  // (PV) and gives nullopt, and numbers past 378 reach the end. 0x00FF is not in the table, so the
  // renderer handles it before looking it up.
  if (found == std::end(kFunctions) || found->index != index) return std::nullopt;
  // Returns 27 as ROUND with 2 arguments, and 4 as SUM with kVar.
  return BuiltInFunction{found->name, found->fixedArgs};
}

}  // namespace xls
