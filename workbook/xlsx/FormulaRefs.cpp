/*
 * Scans a formula's text once, finds its cell, column and row references with any sheet qualifier,
 * and its name words, and rebuilds the text from them. For each reference the visitor decides
 * whether it is kept as written, written anew from its parsed form, or replaced by #REF!.
 * FormulaScanner holds the cursor, the output and the qualifier state that a sheet prefix leaves
 * for the token after it. ParsePart and CombineParts turn words into a FormulaRef, and EndText and
 * RefText turn one back into text. The public functions are uses of the scanner: rewriting,
 * listing names, reading a lone reference and translating relative parts by an offset.
 */
#include "workbook/xlsx/FormulaRefs.h"

#include <optional>

#include "platform/Text.h"
#include "workbook/xlsx/CellRef.h"

namespace xlsx {

namespace {

// Bytes of 0x80 and above count, so sheet and name words in UTF-8 stay whole. '$' counts too, so
// "$B$2" is one word.
bool IsWordChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '.' || c == '$' || c == '\\' || u >= 0x80;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One side of a reference: a cell (B$2), a column ($B) or a row (2).
struct RefPart {
  enum class Kind { Cell, Column, Row } kind = Kind::Cell;
  int row = 0, col = 0;
  bool absRow = false, absCol = false;
};

// Reads an optional '$', letters, an optional '$' and digits. For example, "B$2" gives a Cell with
// col 2, row 2 and an absolute row. "$B" gives an absolute Column. "$2" gives an absolute Row.
// "B$" is rejected.
std::optional<RefPart> ParsePart(std::string_view word) {
  RefPart part;
  std::size_t i = 0;
  bool firstDollar = false;
  if (i < word.size() && word[i] == '$') firstDollar = true, ++i;
  const std::size_t lettersStart = i;
  while (i < word.size() && IsLetter(word[i])) ++i;
  const std::string_view letters = word.substr(lettersStart, i - lettersStart);
  bool secondDollar = false;
  if (!letters.empty() && i < word.size() && word[i] == '$') secondDollar = true, ++i;
  const std::string_view digits = word.substr(i);
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // At most seven digits keeps stoi in range. A leading zero ("A01") means the word is not a
  // reference.
  if (!digits.empty() && (digits.size() > 7 || digits[0] == '0')) return std::nullopt;
  const int row = digits.empty() ? 0 : std::stoi(std::string(digits));
  if (row > kMaxRows) return std::nullopt;
  if (!letters.empty()) {
    const std::optional<int> col = ColumnNumber(letters);
    if (!col) return std::nullopt;
    part.col = *col;
    part.absCol = firstDollar;
    if (digits.empty()) {
      if (secondDollar) return std::nullopt;
      part.kind = RefPart::Kind::Column;
      return part;
    }
    part.kind = RefPart::Kind::Cell;
    part.row = row;
    part.absRow = secondDollar;
    return part;
  }
  if (digits.empty()) return std::nullopt;
  part.kind = RefPart::Kind::Row;
  part.row = row;
  part.absRow = firstDollar;
  return part;
}

// A part on its own forms a reference only when it is a cell. Two parts must be of the same kind.
// Column ranges cover rows 1..kMaxRows and row ranges cover every column, so "B:D" gives Columns
// with cols 2..4.
std::optional<FormulaRef> CombineParts(const RefPart& a, const std::optional<RefPart>& b) {
  FormulaRef ref;
  if (!b) {
    if (a.kind != RefPart::Kind::Cell) return std::nullopt;
    ref.kind = FormulaRef::Kind::Cell;
    ref.row1 = ref.row2 = a.row;
    ref.col1 = ref.col2 = a.col;
    ref.absRow1 = ref.absRow2 = a.absRow;
    ref.absCol1 = ref.absCol2 = a.absCol;
    return ref;
  }
  if (a.kind != b->kind) return std::nullopt;
  ref.row1 = a.row, ref.col1 = a.col, ref.row2 = b->row, ref.col2 = b->col;
  ref.absRow1 = a.absRow, ref.absCol1 = a.absCol, ref.absRow2 = b->absRow, ref.absCol2 = b->absCol;
  switch (a.kind) {
    case RefPart::Kind::Cell: ref.kind = FormulaRef::Kind::Area; break;
    case RefPart::Kind::Column:
      ref.kind = FormulaRef::Kind::Columns;
      ref.row1 = 1, ref.row2 = kMaxRows;
      break;
    case RefPart::Kind::Row:
      ref.kind = FormulaRef::Kind::Rows;
      ref.col1 = 1, ref.col2 = kMaxCols;
      break;
  }
  return ref;
}

std::string ColumnText(int col, bool absolute) { return (absolute ? "$" : "") + ColumnLetters(col); }
std::string RowText(int row, bool absolute) { return (absolute ? "$" : "") + std::to_string(row); }

// The text of the first (or the second) end of a reference.
std::string EndText(const FormulaRef& ref, bool second) {
  const std::string col = second ? ColumnText(ref.col2, ref.absCol2) : ColumnText(ref.col1, ref.absCol1);
  const std::string row = second ? RowText(ref.row2, ref.absRow2) : RowText(ref.row1, ref.absRow1);
  switch (ref.kind) {
    case FormulaRef::Kind::Columns: return col;
    case FormulaRef::Kind::Rows: return row;
    default: return col + row;
  }
}

// Only the Cell kind is written as one end; every other kind is written as two ends joined by ':'.
std::string RefText(const FormulaRef& ref) {
  if (ref.kind == FormulaRef::Kind::Cell) return EndText(ref, false);
  return EndText(ref, false) + ":" + EndText(ref, true);
}

// A name starts with a letter, '_', '\' or a non-ASCII byte and is not TRUE or FALSE. Numbers and
// words starting with '$' are never reported.
bool MayBeName(std::string_view word) {
  const unsigned char first = static_cast<unsigned char>(word[0]);
  if (!(IsLetter(word[0]) || word[0] == '_' || word[0] == '\\' || first >= 0x80)) return false;
  return !SameText(word, "TRUE") && !SameText(word, "FALSE");
}

// Walks a formula once, copying it to `out` and handing every reference to the visitor.
class FormulaScanner {
 public:
  FormulaScanner(std::string_view formula, std::string_view ownSheet, const RefVisitor& visit,
                 const NameVisitor* names = nullptr)
      : f(formula), own(ownSheet), visit(visit), names(names) {}

  // Each branch consumes at least one character. A qualifier set by a quoted name or a word with
  // '!' stays in force only for the next token: every other path clears it. pendingExternal is
  // kept only for the pass right after a bracket group, because the '[' branch skips the reset.
  std::string Run() {
    out.reserve(f.size() + 8);
    while (i < f.size()) {
      const char c = f[i];
      if (c == '"') {
        // A string literal is copied as it stands, and nothing inside it is read as a reference.
        CopyDelimited('"');
        ClearQualifier();
      } else if (c == '\'') {
        QuotedSheetName();
      } else if (c == '[') {
        CopyBrackets();
        pendingExternal = true;
        continue;  // a workbook index stays pending for the sheet name after it
      } else if (c == '#') {
        CopyErrorLiteral();
        ClearQualifier();
      } else if (IsWordChar(c)) {
        Word();
      } else {
        out += c;
        ++i;
        ClearQualifier();
      }
      pendingExternal = false;
    }
    return std::move(out);
  }

 private:
  void ClearQualifier() {
    qualified = false;
    external = false;
    sheetRun = false;
    qualifier.clear();
  }

  std::size_t WordEnd(std::size_t from) const {
    while (from < f.size() && IsWordChar(f[from])) ++from;
    return from;
  }

  // Copies from the opening quote through its match, taking a doubled quote as part of the text.
  // An unclosed quote runs to the end of the formula.
  void CopyDelimited(char quote) {
    const std::size_t start = i++;
    while (i < f.size()) {
      if (f[i] == quote) {
        if (i + 1 < f.size() && f[i + 1] == quote) {
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      ++i;
    }
    out.append(f.substr(start, i - start));
  }

  // Nested brackets raise the depth; an unbalanced group runs to the end of the formula.
  void CopyBrackets() {
    const std::size_t start = i;
    int depth = 0;
    while (i < f.size()) {
      if (f[i] == '[') ++depth;
      if (f[i] == ']' && --depth == 0) {
        ++i;
        break;
      }
      ++i;
    }
    out.append(f.substr(start, i - start));
  }

  // Takes '#', then letters, digits and '/', and one final '!' or '?'. This copies "#N/A", "#REF!"
  // and "#NAME?" whole, so their letters never reach Word.
  void CopyErrorLiteral() {
    const std::size_t start = i++;
    while (i < f.size() && (IsLetter(f[i]) || (f[i] >= '0' && f[i] <= '9') || f[i] == '/')) ++i;
    if (i < f.size() && (f[i] == '!' || f[i] == '?')) ++i;
    out.append(f.substr(start, i - start));
  }

  // Quoted text followed by '!' becomes the qualifier, unquoted. It is external when a workbook
  // index came just before, or when the name itself starts with '['. A local name holding ':' is a
  // run of sheets and is external too. Without the '!', the qualifier is cleared.
  void QuotedSheetName() {
    const std::size_t start = i;
    CopyDelimited('\'');
    const bool closed = i - start >= 2 && f[i - 1] == '\'';
    const std::string_view quoted = closed ? f.substr(start + 1, i - start - 2) : std::string_view();
    if (closed && i < f.size() && f[i] == '!') {
      qualifierStart = start;
      qualifier = UnquoteSheetName(quoted);
      qualified = true;
      const bool otherBook = pendingExternal || (!qualifier.empty() && qualifier[0] == '[');
      sheetRun = !otherBook && qualifier.find(':') != std::string::npos;
      external = otherBook || sheetRun;
      out += '!';
      ++i;
    } else {
      ClearQualifier();
    }
  }

  // Tries these forms in order: a sheet qualifier (word!), a two-part range or sheet span, a range
  // whose far end names a sheet again, a lone cell, and last a name or plain word. A word followed
  // by '(' or '[' is a function or table name and is never read as a reference.
  void Word() {
    const std::size_t end = WordEnd(i);
    const std::string_view word = f.substr(i, end - i);
    const char next = end < f.size() ? f[end] : '\0';
    // The qualifier keeps the word as written. It is external only after a workbook index.
    if (next == '!') {
      qualifierStart = i;
      qualifier = std::string(word);
      qualified = true;
      external = pendingExternal;
      out.append(word);
      out += '!';
      i = end + 1;
      return;
    }
    if (next == ':' && end + 1 < f.size() && IsWordChar(f[end + 1])) {
      const std::size_t end2 = WordEnd(end + 1);
      const std::string_view word2 = f.substr(end + 1, end2 - end - 1);
      const char after = end2 < f.size() ? f[end2] : '\0';
      // A cell such as "D2" before "Ans!" is the start of a range, so it is tried before the text
      // is read as a span of sheets.
      if (after == '!' && SheetNamedAgain(word, end)) return;
      if (after == '!') {  // Sheet1:Sheet3!A1 spans sheets
        qualifier = std::string(f.substr(i, end2 - i));
        qualified = true;
        external = true;
        // Outside another workbook, the span is a run of this workbook's sheets. Either way, its
        // references are external.
        sheetRun = !pendingExternal;
        out.append(f.substr(i, end2 - i + 1));
        i = end2 + 1;
        return;
      }
      // Both words must parse and be of the same kind. The whole text, for example "B2:C3", then
      // goes to the visitor as one reference.
      if (after != '(' && after != '[') {
        const std::optional<RefPart> a = ParsePart(word);
        const std::optional<RefPart> b = ParsePart(word2);
        if (a && b) {
          if (const std::optional<FormulaRef> ref = CombineParts(*a, b)) {
            Emit(*ref, f.substr(i, end2 - i));
            i = end2;
            return;
          }
        }
      }
    }
    // The same test when the far end's sheet is quoted, as in "D2:'Ans'!D11".
    if (next == ':' && end + 1 < f.size() && f[end + 1] == '\'' && SheetNamedAgain(word, end)) return;
    if (next != '(' && next != '[') {
      if (const std::optional<RefPart> a = ParsePart(word)) {
        if (const std::optional<FormulaRef> ref = CombineParts(*a, std::nullopt)) {
          Emit(*ref, word);
          i = end;
          return;
        }
      }
    }
    // A name is reported with its qualifier, which is empty when it has none. Words under an
    // external or multi-sheet qualifier are not reported.
    if (names && next != '(' && next != '[' && MayBeName(word) && !external) {
      (*names)(qualified ? std::string_view(qualifier) : std::string_view(), word);
    }
    out.append(word);
    i = end;
    ClearQualifier();
  }

  // "D2:Ans!D11" (the word "D2" ends at `colon`): a range whose far end names a sheet again.
  // Read as one range when both ends name the same sheet; reported as unreadable when they
  // differ. False, and nothing read, when the text has another form.
  bool SheetNamedAgain(std::string_view word, std::size_t colon) {
    const std::optional<RefPart> a = ParsePart(word);
    if (!a) return false;
    std::size_t pos = colon + 1;
    std::string sheet2;
    // A quoted second sheet name is unquoted here, a doubled quote giving one quote.
    if (f[pos] == '\'') {
      for (++pos; pos < f.size(); ++pos) {
        if (f[pos] != '\'') {
          sheet2 += f[pos];
        } else if (pos + 1 < f.size() && f[pos + 1] == '\'') {
          sheet2 += f[pos++];
        } else {
          break;
        }
      }
      ++pos;
    } else {
      const std::size_t wordEnd = WordEnd(pos);
      sheet2 = std::string(f.substr(pos, wordEnd - pos));
      pos = wordEnd;
    }
    if (pos >= f.size() || f[pos] != '!') return false;
    const std::size_t second = pos + 1, secondEnd = WordEnd(second);
    const std::optional<RefPart> b = ParsePart(f.substr(second, secondEnd - second));
    const char after = secondEnd < f.size() ? f[secondEnd] : '\0';
    if (!b || secondEnd == second || after == '(' || after == '[') return false;
    const std::string_view sheet1 = qualified ? std::string_view(qualifier) : own;
    const std::string_view original = f.substr(i, secondEnd - i);
    const std::optional<FormulaRef> combined = CombineParts(*a, b);
    // When the sheets differ, the parts do not combine, or either side is external, the text is
    // kept. The visitor is shown the whole text as unreadable once for each sheet. The first sheet
    // is skipped when its qualifier is external.
    if (!combined || external || pendingExternal || !SameText(sheet1, sheet2)) {
      const std::size_t from = qualified ? qualifierStart : i;
      const std::string_view whole = f.substr(from, secondEnd - from);
      FormulaRef unused;
      if (!external) visit(RefTarget{sheet1, false, false, whole}, unused);
      visit(RefTarget{sheet2, false, false, whole}, unused);
      out.append(original);
    } else {
      FormulaRef ref = *combined;
      switch (visit(RefTarget{sheet1, false, false, {}}, ref)) {
        case RefEdit::Keep: out.append(original); break;
        case RefEdit::Changed:
          // Only the ends change; the repeated sheet name between them is kept as written, so
          // "D2:Ans!D11" can become "D3:Ans!D12".
          out += EndText(ref, false) + ":";
          out.append(f.substr(colon + 1, second - colon - 1));
          out += EndText(ref, true);
          break;
        case RefEdit::Invalid: out += "#REF!"; break;
      }
    }
    i = secondEnd;
    ClearQualifier();
    return true;
  }

  // The qualifier was already copied to the output, so only the reference's own text is replaced.
  // An unqualified reference is handed to the visitor under ownSheet.
  void Emit(FormulaRef ref, std::string_view original) {
    const RefTarget target{qualified ? std::string_view(qualifier) : own, external, sheetRun, {}};
    switch (visit(target, ref)) {
      case RefEdit::Keep: out.append(original); break;
      case RefEdit::Changed: out += RefText(ref); break;
      case RefEdit::Invalid: out += "#REF!"; break;
    }
    ClearQualifier();
  }

  std::string_view f;
  std::string_view own;
  const RefVisitor& visit;
  const NameVisitor* names;
  std::string out;
  std::size_t i = 0;
  std::string qualifier;
  std::size_t qualifierStart = 0;  // where the qualifier's text begins
  bool qualified = false;
  bool external = false;
  bool sheetRun = false;
  bool pendingExternal = false;
};

// An absolute coordinate is not moved, only checked. The result is false when the coordinate lies
// outside 1..kMaxRows (or kMaxCols for a column).
bool MoveRow(int& row, bool absolute, int by) {
  if (!absolute) row += by;
  return row >= 1 && row <= kMaxRows;
}

bool MoveCol(int& col, bool absolute, int by) {
  if (!absolute) col += by;
  return col >= 1 && col <= kMaxCols;
}

}  // namespace

std::string RewriteFormulaRefs(std::string_view formula, std::string_view ownSheet,
                               const RefVisitor& visit) {
  return FormulaScanner(formula, ownSheet, visit).Run();
}

// Uses a visitor that keeps every reference and discards the rebuilt text, so the scan only
// reports names.
void ForEachNameInFormula(std::string_view formula, const NameVisitor& fn) {
  const RefVisitor keep = [](const RefTarget&, FormulaRef&) { return RefEdit::Keep; };
  FormulaScanner(formula, {}, keep, &fn).Run();
}

// Accepts text that is exactly one readable reference that is not external. The visitor counts
// references and keeps the sheet and position of the last one.
std::optional<SoleRef> ReadSoleReference(std::string_view text, std::string_view ownSheet) {
  const std::string trimmed = Trim(text);
  int count = 0;
  bool usable = false;
  SoleRef found;
  RewriteFormulaRefs(trimmed, ownSheet, [&](const RefTarget& target, FormulaRef& ref) {
    ++count;
    usable = !target.external && target.unreadable.empty();
    found = {std::string(target.sheet), ref};
    return RefEdit::Keep;
  });
  if (count != 1 || !usable) return std::nullopt;
  // What is left of the reference's own text must be its sheet's name, as written, before
  // it or before each of its ends ("Class!A1:Class!E3").
  const std::string body = RefText(found.ref);
  const std::string_view all(trimmed);
  const std::size_t colon = body.find(':');
  // Tries no prefix, then the bare sheet name, then the quoted one. For sheet Class,
  // "Class!A1:Class!E3" matches through the test that prefixes each end.
  for (const std::string& written : {std::string(), found.sheet + "!", QuoteSheetName(found.sheet) + "!"}) {
    if (all.size() == written.size() + body.size() && all.starts_with(written) &&
        SameText(all.substr(written.size()), body)) {
      return found;
    }
    if (!written.empty() && colon != std::string::npos &&
        SameText(all, written + body.substr(0, colon + 1) + written + body.substr(colon + 1))) {
      return found;
    }
  }
  return std::nullopt;
}

// Only the coordinates that apply to the kind count: Columns look at columns only, and Rows at
// rows only.
bool IsRelative(const FormulaRef& ref) {
  switch (ref.kind) {
    case FormulaRef::Kind::Columns: return !ref.absCol1 || !ref.absCol2;
    case FormulaRef::Kind::Rows: return !ref.absRow1 || !ref.absRow2;
    default: return !ref.absCol1 || !ref.absCol2 || !ref.absRow1 || !ref.absRow2;
  }
}

// Moves every relative coordinate by the offsets, on any sheet, as when a formula is copied; a
// reference pushed off the sheet becomes #REF!. For example, "B2:$C$5" moved by one row and one
// column becomes "C3:$C$5".
std::string TranslateFormula(std::string_view formula, int rows, int cols) {
  // With zero offsets the visitor would still answer Changed and respell every reference, so the
  // text is returned as it is.
  if (rows == 0 && cols == 0) return std::string(formula);
  return RewriteFormulaRefs(formula, {}, [&](const RefTarget&, FormulaRef& ref) {
    bool ok = true;
    if (ref.kind != FormulaRef::Kind::Columns) {
      ok = MoveRow(ref.row1, ref.absRow1, rows) && MoveRow(ref.row2, ref.absRow2, rows);
    }
    if (ok && ref.kind != FormulaRef::Kind::Rows) {
      ok = MoveCol(ref.col1, ref.absCol1, cols) && MoveCol(ref.col2, ref.absCol2, cols);
    }
    return ok ? RefEdit::Changed : RefEdit::Invalid;
  });
}

}  // namespace xlsx
