/*
 * Builds damaged copies of a zip-packaged workbook. A fixed table of named mutations selects parts
 * by their entry name and edits their text, either directly or through a pugixml tree that is
 * parsed, changed and saved without indentation. XmlPartMutants applies each mutation to a fresh
 * copy of the entries, takes every random choice from the one generator it is given, and keeps a
 * mutant only when at least one part was changed. The kept entries are zipped again through a
 * scratch folder. Three further mutants each leave out one core part.
 */
#include "XmlPartMutants.h"

#include <pugixml.hpp>

#include <cstring>
#include <functional>
#include <sstream>

namespace {

using Values = std::vector<std::string>;

// Returns the text after the first colon, so "x:c" and "c" both match "c"; the prefix is never
// checked against a namespace.
std::string_view LocalName(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

// Iterative depth-first walk from the root element. Children are pushed last to first so they pop
// in document order, which keeps the found list, and so every PickOne over it, the same for the
// same part.
std::vector<pugi::xml_node> Elements(const pugi::xml_document& doc, std::string_view localName) {
  std::vector<pugi::xml_node> found;
  std::vector<pugi::xml_node> pending{doc.document_element()};
  while (!pending.empty()) {
    const pugi::xml_node node = pending.back();
    pending.pop_back();
    // A document with no element has a null document_element; it is skipped here and the result is
    // empty.
    if (!node) continue;
    if (LocalName(node.name()) == localName) found.push_back(node);
    for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling()) {
      if (child.type() == pugi::node_element) pending.push_back(child);
    }
  }
  return found;
}

// An existing attribute is overwritten; a missing one is appended after the element's other
// attributes.
void SetAttribute(pugi::xml_node node, const char* name, const std::string& value) {
  pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) attribute = node.append_attribute(name);
  attribute.set_value(value.c_str());
}

// The element's own child of that local name, made with the element's prefix if missing.
pugi::xml_node Child(pugi::xml_node parent, const char* localName) {
  for (pugi::xml_node child : parent.children()) {
    if (LocalName(child.name()) == std::string_view(localName)) return child;
  }
  // The prefix keeps its colon, so a parent "x:c" gets a new child "x:v", and an unprefixed parent
  // gets "v".
  const char* colon = std::strchr(parent.name(), ':');
  const std::string prefix = colon ? std::string(parent.name(), colon + 1) : "";
  return parent.append_child((prefix + localName).c_str());
}

void SetText(pugi::xml_node element, const std::string& text) {
  while (element.first_child()) element.remove_child(element.first_child());
  element.append_child(pugi::node_pcdata).set_value(text.c_str());
}

using TreeEdit = std::function<bool(pugi::xml_document&, Rng&)>;
using TextEdit = std::function<bool(std::string&, Rng&)>;

// Adapts a tree edit to a text edit. If parsing fails or the edit finds nothing to change, it
// returns false and leaves the text untouched; only on success is the part replaced by the
// re-serialised tree.
TextEdit InTree(TreeEdit edit) {
  return [edit = std::move(edit)](std::string& xml, Rng& rng) {
    pugi::xml_document doc;
    // parse_full keeps the declaration, comments and processing instructions, so they survive the
    // round trip.
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_full)) return false;
    if (!edit(doc, rng)) return false;
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    xml = out.str();
    return true;
  };
}

// One attribute of one random element of that name takes one of the values.
TextEdit RandomAttribute(const char* element, const char* attribute, Values values) {
  return InTree([=](pugi::xml_document& doc, Rng& rng) {
    const std::vector<pugi::xml_node> nodes = Elements(doc, element);
    if (nodes.empty()) return false;
    // One node is drawn first and then one value, so each call advances the generator by two
    // draws.
    SetAttribute(PickOne(rng, nodes), attribute, PickOne(rng, values));
    return true;
  });
}

// Every attribute of that name anywhere in the part takes one value.
TextEdit EveryAttribute(const char* element, const char* attribute, Values values) {
  return InTree([=](pugi::xml_document& doc, Rng& rng) {
    const std::vector<pugi::xml_node> nodes = Elements(doc, element);
    // The value is drawn even when no element matched, so the generator advances either way and
    // the edit still reports false.
    const std::string& value = PickOne(rng, values);
    for (pugi::xml_node node : nodes) SetAttribute(node, attribute, value);
    return !nodes.empty();
  });
}

// A random cell takes a type and a value it cannot hold.
TextEdit CellValue(Values types, Values values) {
  return InTree([=](pugi::xml_document& doc, Rng& rng) {
    const std::vector<pugi::xml_node> cells = Elements(doc, "c");
    if (cells.empty()) return false;
    // The type and the value are drawn independently, which yields pairs such as t="b" with "abc".
    pugi::xml_node cell = PickOne(rng, cells);
    SetAttribute(cell, "t", PickOne(rng, types));
    SetText(Child(cell, "v"), PickOne(rng, values));
    return true;
  });
}

// A random cell gets a formula of its own or joins a shared one.
TextEdit CellFormula(Values texts) {
  return InTree([=](pugi::xml_document& doc, Rng& rng) {
    const std::vector<pugi::xml_node> cells = Elements(doc, "c");
    if (cells.empty()) return false;
    // Three draws may land on the same cell; later ones overwrite its formula text and possibly
    // its attributes.
    for (int k = 0; k < 3; ++k) {
      pugi::xml_node formula = Child(PickOne(rng, cells), "f");
      SetText(formula, PickOne(rng, texts));
      // A coin flip: half the time the formula also gets a sharing type, a group index and a
      // range, each drawn on its own.
      if (Pick(rng, 2) == 0) {
        SetAttribute(formula, "t", PickOne(rng, Values{"shared", "array", "dataTable", "x"}));
        SetAttribute(formula, "si", PickOne(rng, Values{"0", "-1", "4294967296", ""}));
        SetAttribute(formula, "ref", PickOne(rng, Values{"A1:XFD1048576", "B2:A1", "A1", "?", ""}));
      }
    }
    return true;
  });
}

// The element gets a new child element (a merged range, a hyperlink...) with `attribute`.
TextEdit AddRange(const char* container, const char* element, const char* attribute,
                  Values values) {
  return InTree([=](pugi::xml_document& doc, Rng& rng) {
    pugi::xml_node root = doc.document_element();
    const std::vector<pugi::xml_node> existing = Elements(doc, container);
    // The first matching container anywhere in the part is used; if there is none, a new one is
    // appended at the end of the root element.
    pugi::xml_node parent = existing.empty() ? Child(root, container) : existing.front();
    // Child reuses an existing first child of that name, so in a container that already has
    // entries, the first one's attribute is overwritten instead of a new entry being added. The
    // edit always reports success.
    SetAttribute(Child(parent, element), attribute, PickOne(rng, values));
    return true;
  });
}

TextEdit RandomText(const char* element, Values texts) {
  return InTree([=](pugi::xml_document& doc, Rng& rng) {
    const std::vector<pugi::xml_node> nodes = Elements(doc, element);
    if (nodes.empty()) return false;
    SetText(PickOne(rng, nodes), PickOne(rng, texts));
    return true;
  });
}

TextEdit DropClosingTag() {
  // Removes one whole closing tag, from its "</" through the next '>', chosen at random among all
  // closing tags in the text.
  return [](std::string& xml, Rng& rng) {
    std::vector<std::size_t> tags;
    for (std::size_t at = xml.find("</"); at != std::string::npos; at = xml.find("</", at + 2)) {
      tags.push_back(at);
    }
    if (tags.empty()) return false;
    const std::size_t at = PickOne(rng, tags);
    xml.erase(at, xml.find('>', at) - at + 1);
    return true;
  };
}

TextEdit CutPart() {
  return [](std::string& xml, Rng& rng) {
    if (xml.empty()) return false;
    // The new length is drawn from [0, size), so at least one byte is always cut and the part may
    // end up empty.
    xml.resize(Pick(rng, xml.size()));
    return true;
  };
}

// Any entry whose name contains "worksheets/" counts as a sheet, except its relationship parts.
bool IsWorksheet(const std::string& name) {
  return name.find("worksheets/") != std::string::npos && name.find("_rels") == std::string::npos;
}
bool IsWorkbook(const std::string& name) { return name == "xl/workbook.xml"; }
bool IsStyles(const std::string& name) { return name == "xl/styles.xml"; }
bool IsSharedStrings(const std::string& name) { return name == "xl/sharedStrings.xml"; }
bool IsWorkbookRels(const std::string& name) { return name == "xl/_rels/workbook.xml.rels"; }
bool IsPackageRels(const std::string& name) { return name == "_rels/.rels"; }
bool IsContentTypes(const std::string& name) { return name == "[Content_Types].xml"; }
bool IsSheetRels(const std::string& name) { return name.find("worksheets/_rels/") != std::string::npos; }
// A case-sensitive substring test on the entry name.
bool IsNotes(const std::string& name) { return name.find("comments") != std::string::npos; }
bool IsThreadedNotes(const std::string& name) { return name.find("threadedComments/") != std::string::npos; }
bool IsNoteBoxes(const std::string& name) { return name.ends_with(".vml"); }

// Pairs a mutant's name with the test that picks the entries it edits and the edit applied to each
// of them.
struct PartMutation {
  const char* name;
  bool (*part)(const std::string&);
  TextEdit edit;
};

// Built once on first use; the fixed order of the table fixes the order in which mutations draw
// from the generator.
const std::vector<PartMutation>& Mutations() {
  static const Values kHuge = {"4294967296", "-1", "-2147483648", "99999999999999999999", "1e308", "x"};
  static const Values kBadCells = {"XFD1", "A0", "B2:A1", "", "zz", "A1048577", "A1:XFD1048576"};
  static const std::vector<PartMutation> mutations = {
      {"cell-position", IsWorksheet,
       RandomAttribute("c", "r", {"A0", "XFE1", "A1048577", "", "1A", "$A$1", "AAAA1", "A-1", "A01"})},
      {"row-number", IsWorksheet,
       RandomAttribute("row", "r", {"0", "-1", "1048577", "4294967297", "x", "1", "1048576"})},
      {"style-index", IsWorksheet, EveryAttribute("c", "s", {"999999", "-1", "4294967296"})},
      {"shared-string-index", IsWorksheet,
       CellValue({"s"}, {"999999", "-1", "18446744073709551616", "", "1.5", " 0"})},
      {"cell-value", IsWorksheet,
       CellValue({"b", "e", "d", "n", "str", "inlineStr", "zz", ""},
                 {"abc", "1e999", "-0", "nan", "9999999999", "-1e-320", "\xFF\xFE"})},
      {"formula", IsWorksheet,
       CellFormula({"SUM(A1:XFD1048576)", "'Sheet1!A1", "A1:", "[1]Sheet1!A1", "SUM(", "\"open",
                    "A1:B2:C3", "Sheet1:Sheet2!A1", "$A$0", "XFE1", "A:A", "1:1048577",
                    "'It''s'!B2+B$2"})},
      {"merged-range", IsWorksheet,
       AddRange("mergeCells", "mergeCell", "ref", {"A1:XFD1048576", "B2:A1", "A1:", "zz", "A1:XFE2"})},
      {"hyperlink-range", IsWorksheet,
       AddRange("hyperlinks", "hyperlink", "ref", {"A1:XFD1", "B:B", "A1 B2", "", "XFD1048576"})},
      {"validation-range", IsWorksheet,
       AddRange("dataValidations", "dataValidation", "sqref", {"A1:XFD1048576 B1", "A0", "C3:A1"})},
      {"dimension", IsWorksheet, EveryAttribute("dimension", "ref", {"A1:XFE1", "B2:A1", "", "A0"})},
      {"row-spans", IsWorksheet, EveryAttribute("row", "spans", {"5:1", "0:99999", "x", "1:16385"})},
      {"column-styles", IsWorksheet,
       AddRange("cols", "col", "max", {"0", "-5", "16385", "2147483647"})},
      {"sheet-closing-tag", IsWorksheet, DropClosingTag()},
      {"sheet-cut", IsWorksheet, CutPart()},
      {"active-tab", IsWorkbook, EveryAttribute("workbookView", "activeTab", kHuge)},
      {"sheet-relationship", IsWorkbook, EveryAttribute("sheet", "r:id", {"rId999", "", "rId1"})},
      {"defined-name", IsWorkbook,
       AddRange("definedNames", "definedName", "localSheetId", kHuge)},
      {"workbook-closing-tag", IsWorkbook, DropClosingTag()},
      {"number-format", IsStyles, RandomAttribute("xf", "numFmtId", kHuge)},
      {"format-code", IsStyles,
       RandomAttribute("numFmt", "formatCode", {"[h", "\"", "yyyy\\", "[$-F800]dddd", "0;0;0;0;0;", "",
                                                "[", "mmmmmmmmmmmmmmmmmmmmmmmm", "_"})},
      {"shared-string-text", IsSharedStrings,
       RandomText("t", {"_xD800_", "_x", "_xFFFF__xDFFF_", "_x0000_", "_xD83D__xDE00_x"})},
      {"shared-strings-cut", IsSharedStrings, CutPart()},
      {"relationship-target", IsWorkbookRels,
       EveryAttribute("Relationship", "Target",
                      {"../../../../etc/passwd", "/", "", "workbook.xml", "%00", "/xl/_rels/workbook.xml.rels"})},
      {"package-relationship", IsPackageRels,
       EveryAttribute("Relationship", "Target", {"/", "..", "xl/styles.xml"})},
      {"content-types-cut", IsContentTypes, CutPart()},
      {"note-cell", IsNotes, RandomAttribute("comment", "ref", kBadCells)},
      {"threaded-note-cell", IsThreadedNotes, RandomAttribute("threadedComment", "ref", kBadCells)},
      {"notes-closing-tag", IsNotes, DropClosingTag()},
      {"note-box-row", IsNoteBoxes, RandomText("Row", {"-1", "1048576", "99999999999", "x", ""})},
      {"note-box-column", IsNoteBoxes, RandomText("Column", {"-1", "16383", "16384", "99999999999", " 2 "})},
      {"note-box-anchor", IsNoteBoxes,
       RandomText("Anchor", {"1,2,3", "16383, 0, 0, 0, 16383, 0, 0, 0", ",,,,,,,", "-1,1,1,1,1,1,1,1",
                             "99999999999999,1,1,1,1,1,1,1", "1,1,1,1,1,1,1,1,"})},
      {"note-boxes-cut", IsNoteBoxes, CutPart()},
      {"sheet-part-target", IsSheetRels,
       EveryAttribute("Relationship", "Target",
                      {"sheet1.xml", "../workbook.xml", "/xl/comments1.xml", "../drawings/vmlDrawing1.vml", ""})},
  };
  return mutations;
}

// The package bytes come from a real zip written by WriteZip into a scratch folder and read back.
std::string Zipped(const ZipEntries& entries) {
  ScratchDir dir;
  WriteZip(dir / "m.zip", entries);
  return ReadBytes(dir / "m.zip");
}

}  // namespace

std::vector<Mutant> XmlPartMutants(const ZipEntries& entries, Rng& rng) {
  std::vector<Mutant> mutants;
  for (const PartMutation& mutation : Mutations()) {
    // Each mutation starts from an unchanged copy, so a mutant carries the damage of only one
    // mutation.
    ZipEntries changed = entries;
    bool applied = false;
    for (auto& [name, data] : changed) {
      // The edit comes before || so every matching part is edited, each with its own draws, even
      // after an earlier part succeeded.
      if (mutation.part(name)) applied = mutation.edit(data, rng) || applied;
    }
    // Mutations that matched no part, or whose edits all reported false, produce no mutant.
    if (applied) mutants.push_back({mutation.name, Zipped(changed)});
  }
  // A part the package names but does not hold.
  for (const char* part : {"xl/workbook.xml", "xl/styles.xml", "xl/sharedStrings.xml"}) {
    ZipEntries changed = entries;
    // Every entry with exactly that name is removed; if the fixture has no such part, the sizes
    // match and no mutant is added.
    std::erase_if(changed, [&](const auto& entry) { return entry.first == part; });
    if (changed.size() != entries.size()) mutants.push_back({std::string("missing-") + part, Zipped(changed)});
  }
  return mutants;
}
