// Reads the conditional formats of a worksheet part into the sheet's conditional-format list.
// Rules of the 2006 form are anchored at the top-left cell of their ranges; x14 rules come
// before their ranges, so they are read anchored at A1 and moved once the ranges are known.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/condfmt/ConditionalFormatDefDXF.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/workbook/RangeValuesList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/XlsxCellWriter.h"
#include "sarvex/xlsx/XlsxColorReaderWriter.h"
#include "sarvex/xlsx/XlsxCondFmt.h"
#include "sarvex/xlsx/XlsxFormulaText.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex::XlsxCondFmt {

namespace {

// The index of word in a table is its enum value, which is why callers cast the result straight to
// an enum and why a table must keep the order of its enum. An empty word, as from a missing
// attribute, gives otherwise before the table is searched, so it can never match an empty entry.
// The first match wins.
template <size_t N>
int32_t ValueOf(const std::array<std::u16string_view, N>& words, std::u16string_view word, int32_t otherwise) {
  if (word.empty()) return otherwise;
  for (size_t i = 0; i < N; ++i)
    if (words[i] == word) return static_cast<int32_t>(i);
  return otherwise;
}

// Opens the current element for a child loop. When it returns false there is nothing to loop over,
// and the callers here go straight on without finishing the tag. On true, raw must be passed to
// AtEndElement until that reports the end, so nested loops each keep a raw of their own.
bool Enter(TOpenXmlReader& r, std::u16string& raw) { return TXlsxRecordLoader::EnterChildren(r, raw); }

// Reads one conditionalFormatting element of either form.
// The text a text rule's condition looks for, when the condition has the shape the rule's kind
// gives it over the top cell (anchorRow, anchorCol): "NOT(ISERROR(SEARCH(t,A1)))",
// "ISERROR(SEARCH(t,A1))", "LEFT(A1,LEN(t))=t" or "RIGHT(A1,LEN(t))=t"; none for another shape.
std::optional<std::u16string> TextOfCondition(TConditionalFormatKind kind, std::u16string_view condition,
                                              int32_t anchorRow, int32_t anchorCol) {
  using K = TConditionalFormatKind;
  // The reference is spelled as the writer spells it, from zero-based indexes: row 4 and column 2
  // give C5. The comparison below is on text, so the condition has to name exactly this cell.
  std::u16string top;
  TXlsxCellWriter::AppendCellRef(top, anchorRow, anchorCol);
  // Dollar signs are dropped before comparing, so $C$5, C$5 and C5 all count as the top cell C5.
  // Letters are compared as they stand, and a reference with a sheet name does not match.
  const auto isTop = [&top](std::u16string_view cell) {
    std::u16string plain;
    for (const char16_t c : cell)
      if (c != u'$') plain += c;
    return plain == top;
  };
  // The rest of the function matches from the first character of the expression, so a leading
  // equals sign has to go first.
  if (condition.starts_with(u'=')) condition.remove_prefix(1);
  std::u16string_view text;
  if (kind == K::ContainsText || kind == K::NotContainsText) {
    const std::u16string_view head = kind == K::ContainsText ? u"NOT(ISERROR(SEARCH(" : u"ISERROR(SEARCH(";
    const std::u16string_view tail = kind == K::ContainsText ? u")))" : u"))";
    // The size test comes first because head and tail could otherwise both match while sharing
    // characters, and the length computed for inner would wrap below zero.
    if (condition.size() < head.size() + tail.size() || !condition.starts_with(head) || !condition.ends_with(tail))
      return std::nullopt;
    const std::u16string_view inner = condition.substr(head.size(), condition.size() - head.size() - tail.size());
    // The last comma is the one before the cell, since a cell reference holds none while the
    // searched text may. For "a,b",C5 the split gives the text "a,b" and the cell C5.
    const size_t comma = inner.rfind(u',');
    if (comma == std::u16string_view::npos || !isTop(inner.substr(comma + 1))) return std::nullopt;
    text = inner.substr(0, comma);
  } else {
    const std::u16string_view head = kind == K::BeginsWith ? u"LEFT(" : u"RIGHT(";
    if (!condition.starts_with(head)) return std::nullopt;
    std::u16string_view rest = condition.substr(head.size());
    // Here the cell comes first, so the first comma ends it, whatever commas the text holds later.
    const size_t comma = rest.find(u',');
    if (comma == std::u16string_view::npos || !isTop(rest.substr(0, comma))) return std::nullopt;
    rest.remove_prefix(comma + 1); // LEN(t))=t
    // What is left must be LEN( with 4 characters, the text, ))= with 3, and the text again, so
    // its size is 7 plus twice the text's length. A smaller size would wrap in the subtraction,
    // and an odd remainder cannot be two equal copies.
    if (!rest.starts_with(u"LEN(") || rest.size() < 7 || (rest.size() - 7) % 2 != 0) return std::nullopt;
    // For LEN("ab"))="ab" the size is 15, so length is (15 - 7) / 2 = 4, quotes included. The text
    // is then at 4, the ))= at 8 and the second copy at 11.
    const size_t length = (rest.size() - 7) / 2;
    text = rest.substr(4, length);
    // Both copies must agree, because a condition that measures one text and compares with another
    // is not a text rule and has to stay a formula.
    if (rest.substr(4 + length, 3) != u"))=" || rest.substr(7 + length) != text) return std::nullopt;
  }
  // The result is an expression and keeps its quotes, so CreateRule hands it on with the last
  // argument false, unlike the bare literal of the text attribute.
  if (text.empty()) return std::nullopt;
  return std::u16string(text);
}

// Reads one conditionalFormatting element and is then done with. Read drives it: ReadRule takes
// the attributes of a rule, ReadRuleChildren gathers its children into a TRuleParts, and
// CreateRule turns both into a model rule. FX14 picks the form throughout: where ranges,
// thresholds, texts and ids are found, and how the finished rules join the sheet's list. The
// reader is a forward cursor shared by all methods, so each must leave it past the element it was
// called on.
class TFormatReader {
public:
  TFormatReader(TOpenXmlReader& r, TXlsxRecordLoader& loader, TSheet& sheet, bool x14)
      : R(r), FLoader(loader), FSheet(sheet), FX14(x14) {}

  void Read();

private:
  // Collects what the children of one rule hold, since they must all be read before the rule can
  // be built. CreateRule moves the definitions out, so the parts serve for one rule only.
  struct TRuleParts {
    std::vector<std::u16string> Formulas; // at most two, in document order
    // -1 stands for no differential format. The value comes from the dxfId attribute, or from an
    // inline dxf child that replaces it.
    int32_t DxfId = -1;
    std::u16string ExtId; // a 2006 data bar's x14 twin
    std::unique_ptr<TConditionalFormatDefColorScaleDXF> ColorScale;
    std::unique_ptr<TConditionalFormatDefDataBarDXF> DataBar;
    std::unique_ptr<TConditionalFormatDefIconSetDXF> IconSet;
    // A missing formula reads as an empty text, so CreateRule can ask for the second operand of a
    // rule that has only one.
    std::u16string Formula(size_t i) const { return i < Formulas.size() ? Formulas[i] : std::u16string(); }
  };

  std::unique_ptr<TConditionalFormatRuleDXF> ReadRule();
  std::unique_ptr<TConditionalFormatRuleDXF> CreateRule(TConditionalFormatKind kind, TRuleParts& parts,
                                                        std::u16string& id, int32_t priority, bool stop,
                                                        TConditionType condition, const std::u16string& text,
                                                        const std::u16string& periodWord, int32_t rank, bool bottom,
                                                        bool percent, bool above, bool equalAverage, int32_t stdDev);
  void ReadRuleChildren(TConditionalFormatKind kind, TRuleParts& parts);
  int32_t ReadDxf();
  void ReadColorScale(TRuleParts& parts);
  void ReadDataBar(TRuleParts& parts);
  void ReadIconSet(TRuleParts& parts);
  // cfvo, colour and cfIcon children of a definition; the lists not given are not read.
  void FillCfvo(TConditionalFormatValueListDXF& values, TConditionalFormatColorList* colors, TDataBarColors* barColors,
                std::vector<TConditionalFormatCustomIconDef>* icons);
  std::u16string ReadExtId();
  std::vector<TXlsCellRange> ParseRanges(std::u16string_view text) const;

  TOpenXmlReader& R;
  TXlsxRecordLoader& FLoader;
  TSheet& FSheet;
  bool FX14;
  // The cell that relative references in formulas are read against. For the 2006 form Read sets it
  // before the first rule; for x14 it stays at A1, as the ranges follow the rules.
  int32_t FAnchorRow = 0, FAnchorCol = 0;
};

// Parses a list of ranges and refuses the file when the text does not parse or a range leaves the
// sheet, so callers need no checks of their own. An empty list passes, and Read then drops the
// format.
std::vector<TXlsCellRange> TFormatReader::ParseRanges(std::u16string_view text) const {
  std::vector<TXlsCellRange> ranges;
  try {
    ranges = TOpenXmlReader::ParseStringIntoSeriesOfRanges(false, text);
  } catch (const ESarvexException&) {
    R.FileInvalid(u"the conditional format's cells " + TOpenXmlReader::Quoted(text) + u" are no list of ranges");
  }
  // Indexes are zero-based, which makes 1048575 the last of 1048576 rows and 16383 the last of
  // 16384 columns. Reversed ranges are refused too.
  for (const TXlsCellRange& a : ranges)
    if (a.IsNull() || a.Top < 0 || a.Left < 0 || a.Bottom < a.Top || a.Right < a.Left || a.Bottom > 1048575 ||
        a.Right > 16383)
      R.FileInvalid(u"the conditional format's cells " + TOpenXmlReader::Quoted(text) + u" lie outside the sheet");
  return ranges;
}

void TFormatReader::Read() {
  // Attributes belong to the start tag, so pivot and the 2006 sqref are taken before Enter moves
  // on to the children.
  const bool pivot = R.GetAttributeAsBool(u"pivot", false);
  std::vector<TXlsCellRange> ranges;
  if (!FX14) {
    ranges = ParseRanges(R.GetAttribute(u"sqref"));
    // The anchor must be known before any ReadRule call, because both CreateRule and the
    // thresholds in FillCfvo parse their formulas relative to it.
    const TCellAddress top = TXlsCellRange::CalcTopCell(ranges, false);
    FAnchorRow = top.Row();
    FAnchorCol = top.Col();
  }
  TConditionalFormatRuleArray rules;
  std::u16string raw;
  if (Enter(R, raw)) {
    // Each branch consumes its child, unknown ones through FinishTagAndIgnoreChildren, so that the
    // next AtEndElement test meets the following sibling.
    while (!R.AtEndElement(raw)) {
      const std::u16string& name = R.RecordLocalName();
      if (name == u"cfRule") {
        // ReadRule returns null for an unknown type or a rule that was left out; such rules are
        // skipped and the others of the format are kept.
        if (auto rule = ReadRule()) rules.push_back(std::move(rule));
      } else if (FX14 && name == u"sqref") {
        ranges = ParseRanges(R.ReadValueAsString());
      } else {
        R.FinishTagAndIgnoreChildren();
      }
    }
  }
  // A format on no cell, or with no rule this reader knows, formats nothing.
  if (rules.empty() || ranges.empty()) return;
  TConditionalFormatDXFList& list = *FSheet.ConditionalFormats;
  auto rangeList = TRangeValuesList::FromXlsCellRange(TConditionalFormatDXF::MaxRangesPerRecord, true, true, true,
                                                      true, ranges, false);
  if (!FX14) {
    // The ids must be handed over before the next line moves the rules away. They are what lets an
    // x14 rule find its 2006 twin when ReadExtension runs later.
    list.AddIds(rules);
    list.Add(std::make_unique<TConditionalFormatDXF>(pivot, std::move(rules), std::move(rangeList)));
    return;
  }
  const TCellAddress top = TXlsCellRange::CalcTopCell(ranges, false);
  // Every rule was read as if its format began at A1, so its relative references have to be
  // shifted to the real top cell before Mix sees the rules.
  for (auto& rule : rules) rule->ArrangeRelativeRefs(-top.Row(), -top.Col());
  // x14 rules are mixed into the list rather than simply added, since one of them may be the
  // second half of a data bar that the list already holds.
  list.Mix(list, pivot, std::move(rangeList), rules);
}

// Reads one cfRule and leaves the cursor behind it on every path that returns. Null means that the
// rule is to be skipped, while a bad time period or threshold type refuses the whole file.
std::unique_ptr<TConditionalFormatRuleDXF> TFormatReader::ReadRule() {
  const int32_t type = ValueOf(TypeWords, R.GetAttribute(u"type"), -1);
  if (type < 0) {
    // A kind this reader does not know: the rule is passed over.
    R.FinishTagAndIgnoreChildren();
    return nullptr;
  }
  using K = TConditionalFormatKind;
  const auto kind = static_cast<K>(type);
  TRuleParts parts;
  parts.DxfId = R.GetAttributeAsInt(u"dxfId", -1);
  const int32_t priority = R.GetAttributeAsInt(u"priority", 0);
  const bool stop = R.GetAttributeAsBool(u"stopIfTrue", false);
  std::u16string id = R.GetAttribute(u"id");
  // Attributes of the kinds, read before the cursor moves on.
  const auto condition = static_cast<TConditionType>(ValueOf(OperatorWords, R.GetAttribute(u"operator"), 0));
  const std::u16string text = R.GetAttribute(u"text");
  const std::u16string periodWord = R.GetAttribute(u"timePeriod");
  const int32_t rank = R.GetAttributeAsInt(u"rank", 0);
  const bool bottom = R.GetAttributeAsBool(u"bottom", false);
  const bool percent = R.GetAttributeAsBool(u"percent", false);
  // A missing attribute means above the average, so only an explicit false makes a below-average
  // rule.
  const bool above = R.GetAttributeAsBool(u"aboveAverage", true);
  const bool equalAverage = R.GetAttributeAsBool(u"equalAverage", false);
  const int32_t stdDev = R.GetAttributeAsInt(u"stdDev", 0);

  // This moves the cursor past the rule, so every attribute has to be in a local by now. It may
  // also replace parts.DxfId, which is why the range check comes after it.
  ReadRuleChildren(kind, parts);
  // A differential format the styles do not hold would make a file that does not open.
  const TDXFRecordList* dxfs = FSheet.Globals ? FSheet.Globals->DXFList.get() : nullptr;
  if (parts.DxfId < -1 || parts.DxfId >= (dxfs ? dxfs->Get_Count() : 0)) parts.DxfId = -1;

  // A period with no formula to write would fail every save: the file is refused here.
  if (kind == K::TimePeriod && ValueOf(TimePeriodWords, periodWord, -1) < 0)
    R.FileInvalid(u"the time-period rule's period " + TOpenXmlReader::Quoted(periodWord) +
                  u" is none of the known ones");
  TExcelFile* book = FLoader.Workbook();
  // A rule whose formula does not read is left out with the workbook's recovery on.
  const auto leaveOut = [&] {
    LeaveOutInvalidFormula(book, u"a conditional format rule" + OfSheetText(book, book ? book->Get_ActiveSheet() : 1));
  };
  try {
    // The model parses formula texts while a rule is being built, so this call is where a bad
    // formula shows. The children are already consumed, and dropping the rule does not disturb the
    // reading of the next one.
    return CreateRule(kind, parts, id, priority, stop, condition, text, periodWord, rank, bottom, percent, above,
                      equalAverage, stdDev);
  } catch (const ESarvexException&) {
    leaveOut();
  } catch (const EConvertError&) {
    leaveOut();
  }
  // Reached when leaveOut has returned; Read then carries on with the format's remaining rules.
  return nullptr;
}

// Picks the factory for the kind and passes it only what that kind uses. Formulas are parsed
// relative to the anchor cell, so this must run after Read has set it. It may change id and
// empties the definitions in parts.
std::unique_ptr<TConditionalFormatRuleDXF> TFormatReader::CreateRule(
    TConditionalFormatKind kind, TRuleParts& parts, std::u16string& id, int32_t priority, bool stop,
    TConditionType condition, const std::u16string& text, const std::u16string& periodWord, int32_t rank, bool bottom,
    bool percent, bool above, bool equalAverage, int32_t stdDev) {
  using K = TConditionalFormatKind;
  TExcelFile* book = FLoader.Workbook();
  const int32_t row = FAnchorRow, col = FAnchorCol;
  const int32_t dxf = parts.DxfId;
  switch (kind) {
  case K::Expression:
    return TConditionalFormatRuleDXF::CreateFormula(kind, id, dxf, priority, stop, book, parts.Formula(0), u"", row,
                                                    col, true);
  case K::CellIs:
    return TConditionalFormatRuleDXF::CreateCellIs(id, dxf, priority, stop, book, condition, parts.Formula(0),
                                                   parts.Formula(1), row, col, true);
  case K::ColorScale:
    return TConditionalFormatRuleDXF::CreateColorScale(id, dxf, priority, stop, book, parts.Formula(0),
                                                       std::move(parts.ColorScale), row, col, true);
  case K::DataBar:
    // The 2006 rule is known by the id of its twin.
    if (!FX14) id = parts.ExtId;
    return TConditionalFormatRuleDXF::CreateDataBar(id, dxf, priority, stop, book, parts.Formula(0),
                                                    std::move(parts.DataBar), row, col, true);
  case K::IconSet:
    return TConditionalFormatRuleDXF::CreateIconSet(id, dxf, priority, stop, book, parts.Formula(0),
                                                    std::move(parts.IconSet), row, col, true);
  case K::TopN: return TConditionalFormatRuleDXF::CreateTopN(id, dxf, priority, stop, rank, bottom, percent);
  case K::ContainsText:
  case K::NotContainsText:
  case K::BeginsWith:
  case K::EndsWith:
    // The 2006 form holds the literal; the x14 form the text as an expression, in its second
    // formula (the first is the full condition, rebuilt on writing).
    if (!FX14) {
      // Some writers leave the literal out: the text is then the one the condition searches for,
      // and a condition of any other shape is kept as the formula it is.
      if (text.empty() && !parts.Formula(0).empty()) {
        // For example, BeginsWith at C5 with no text attribute and the condition
        // LEFT(C5,LEN("ab"))="ab" yields the expression "ab", quotes included, and stays a text
        // rule.
        if (const auto searched = TextOfCondition(kind, parts.Formula(0), row, col))
          return TConditionalFormatRuleDXF::CreateText(kind, id, dxf, priority, stop, book, *searched, row, col, true,
                                                       false);
        // The kind changes to Expression here, because a text rule would have its condition
        // rebuilt on writing and the odd formula would be lost.
        return TConditionalFormatRuleDXF::CreateFormula(K::Expression, id, dxf, priority, stop, book,
                                                        parts.Formula(0), u"", row, col, true);
      }
      // The last argument true marks text as a literal: the attribute holds ab, where an
      // expression would hold "ab" with its quotes.
      return TConditionalFormatRuleDXF::CreateText(kind, id, dxf, priority, stop, book, text, row, col, true, true);
    }
    return TConditionalFormatRuleDXF::CreateText(kind, id, dxf, priority, stop, book, parts.Formula(1), row, col, true,
                                                 false);
  case K::TimePeriod: {
    const int32_t period = ValueOf(TimePeriodWords, periodWord, -1);
    // A period with no formula to write would fail every save: the file is refused here.
    if (period < 0)
      R.FileInvalid(u"the time-period rule's period " + TOpenXmlReader::Quoted(periodWord) +
                    u" is none of the known ones");
    // The cast relies on the index being a valid one, which the check in ReadRule has settled
    // before this call.
    return TConditionalFormatRuleDXF::CreateTimePeriod(id, dxf, priority, stop, static_cast<TTimePeriod>(period));
  }
  case K::AboveAverage:
    // The model keeps the opposite flag, below the average, so the attribute is inverted here and
    // inverted back in WriteRule.
    return TConditionalFormatRuleDXF::CreateAboveAverage(id, dxf, priority, stop, !above, equalAverage, stdDev);
  // Kinds such as duplicate values, blanks and errors are fully described by the kind itself.
  // Formulas read for them are dropped, and the writer builds the blank and error conditions anew
  // from the top cell.
  default: return std::make_unique<TConditionalFormatRuleDXF>(kind, id, dxf, priority, stop);
  }
}

// Sorts the children of a rule into parts. A definition is taken only when it fits the rule's
// kind, so a stray colorScale in an icon set rule is skipped like any unknown element.
void TFormatReader::ReadRuleChildren(TConditionalFormatKind kind, TRuleParts& parts) {
  using K = TConditionalFormatKind;
  std::u16string raw;
  if (!Enter(R, raw)) return;
  while (!R.AtEndElement(raw)) {
    const std::u16string& name = R.RecordLocalName();
    if (name == u"formula" || name == u"f") {
      // Further formulas are still consumed, as the cursor has to get past them. The order
      // matters: CreateRule takes the first two as the operands of a cell rule, and the second as
      // the text of an x14 text rule.
      if (parts.Formulas.size() < 2) parts.Formulas.push_back(R.ReadValueAsString());
      else R.FinishTagAndIgnoreChildren();
    } else if (name == u"dxf") {
      // x14 rules carry their differential format inline, for every kind.
      parts.DxfId = ReadDxf();
    } else if (kind == K::ColorScale && name == u"colorScale") {
      ReadColorScale(parts);
    } else if (kind == K::DataBar && name == u"dataBar") {
      ReadDataBar(parts);
    } else if (kind == K::DataBar && name == u"extLst") {
      // The extension list and the dataBar element may come in either order. Whichever is first
      // creates the definition, and ReadDataBar fills an existing one instead of replacing it.
      if (!parts.DataBar) parts.DataBar = std::make_unique<TConditionalFormatDefDataBarDXF>();
      const std::u16string extId = ReadExtId();
      if (!extId.empty()) parts.ExtId = extId;
    } else if (kind == K::IconSet && name == u"iconSet") {
      ReadIconSet(parts);
    } else {
      R.FinishTagAndIgnoreChildren();
    }
  }
}

// Returns the index of the inline format in the workbook's shared list, reusing an equal entry if
// there is one, so that x14 rules refer to formats by index just as 2006 rules do.
int32_t TFormatReader::ReadDxf() {
  auto dxf = std::make_unique<TDXFRecord>();
  // The record is read before the list is looked for, so the element is consumed even when there
  // is no list to hold it and -1 is returned.
  FLoader.ReadDxf(*dxf);
  if (!FSheet.Globals || !FSheet.Globals->DXFList) return -1;
  bool existed = false;
  return FSheet.Globals->DXFList->AddIfNotExists(dxf, existed);
}

void TFormatReader::ReadColorScale(TRuleParts& parts) {
  if (!parts.ColorScale) parts.ColorScale = std::make_unique<TConditionalFormatDefColorScaleDXF>();
  TConditionalFormatValueAndColorListDXF& lists = *parts.ColorScale->ValuesAndColors;
  FillCfvo(*lists.Values, lists.Colors.get(), nullptr, nullptr);
}

// Takes the bar's settings from the attributes, with the defaults that WriteDataBar also passes,
// and then its thresholds and colours from the children. FillCfvo moves the cursor on, so it has
// to come last.
void TFormatReader::ReadDataBar(TRuleParts& parts) {
  if (!parts.DataBar) parts.DataBar = std::make_unique<TConditionalFormatDefDataBarDXF>();
  TConditionalFormatDefDataBarDXF& def = *parts.DataBar;
  def.MinLength = R.GetAttributeAsInt(u"minLength", 10);
  def.MaxLength = R.GetAttributeAsInt(u"maxLength", 90);
  def.ShowValue = R.GetAttributeAsBool(u"showValue", true);
  def.Border = R.GetAttributeAsBool(u"border", false);
  def.GradientFill = R.GetAttributeAsBool(u"gradient", true);
  def.Direction = static_cast<TDataBarDirection>(ValueOf(DirectionWords, R.GetAttribute(u"direction"), 0));
  def.NegativeBarColorSameAsPositive = R.GetAttributeAsBool(u"negativeBarColorSameAsPositive", false);
  def.NegativeBarBorderColorSameAsPositive = R.GetAttributeAsBool(u"negativeBarBorderColorSameAsPositive", true);
  // The 2006 form has no axis.
  def.AxisPosition = FX14 ? static_cast<TDataBarAxisPosition>(
                                ValueOf(AxisPositionWords, R.GetAttribute(u"axisPosition"), 0))
                          : TDataBarAxisPosition::None;
  FillCfvo(*def.Values, nullptr, def.Colors.get(), nullptr);
}

void TFormatReader::ReadIconSet(TRuleParts& parts) {
  if (!parts.IconSet) parts.IconSet = std::make_unique<TConditionalFormatDefIconSetDXF>();
  TConditionalFormatDefIconSetDXF& def = *parts.IconSet;
  // No word is the default set; a word this reader does not know gives no icons.
  const std::u16string word = R.GetAttribute(u"iconSet");
  def.IconSet = word.empty() ? TCondFmtIconSet::Icons3TrafficLights1
                             : static_cast<TCondFmtIconSet>(ValueOf(IconSetWords, word, 0));
  def.ShowValue = R.GetAttributeAsBool(u"showValue", true);
  def.Reverse = R.GetAttributeAsBool(u"reverse", false);
  // Custom icons are gathered apart and handed over only if there are some, so a set without
  // cfIcon children keeps the CustomIcons it was created with.
  std::vector<TConditionalFormatCustomIconDef> icons;
  FillCfvo(*def.Values, nullptr, nullptr, &icons);
  if (!icons.empty()) def.CustomIcons = std::move(icons);
}

// Shared by colour scales, data bars and icon sets. The pointers say what the caller collects:
// children for a null one are skipped, so a color inside an icon set is ignored. Thresholds and
// colours are appended in document order, which is what pairs them up in a colour scale.
void TFormatReader::FillCfvo(TConditionalFormatValueListDXF& values, TConditionalFormatColorList* colors,
                             TDataBarColors* barColors, std::vector<TConditionalFormatCustomIconDef>* icons) {
  std::u16string raw;
  if (!Enter(R, raw)) return;
  while (!R.AtEndElement(raw)) {
    const std::u16string& name = R.RecordLocalName();
    if (name == u"cfvo") {
      // An unknown threshold type refuses the file instead of being skipped, as a missing
      // threshold would shift the later ones against their colours or icons.
      const int32_t type = ValueOf(CfvoWords, R.GetAttribute(u"type"), -1);
      if (type < 0)
        R.FileInvalid(u"the threshold's type " + TOpenXmlReader::Quoted(R.GetAttribute(u"type")) +
                      u" is none of the known ones");
      // This must be read before the branches below, both of which move the cursor past the cfvo
      // element.
      const bool gte = R.GetAttributeAsBool(u"gte", true);
      std::u16string text;
      if (FX14) {
        // The x14 form keeps the threshold in a child formula, the 2006 form in the val attribute.
        text = TXlsxRecordLoader::ChildFormulaText(R);
      } else {
        text = R.GetAttribute(u"val");
        R.FinishTagAndIgnoreChildren();
      }
      auto value = std::make_unique<TConditionalFormatValueObjectDXF>();
      value->GreaterOrEqual = gte;
      value->ValueType = static_cast<TCfvoType>(type);
      value->SetValue(FLoader.Workbook(), text, FAnchorRow, FAnchorCol, true);
      values.Add(std::move(value));
      // The cfvo element is already consumed, and falling through to the shared
      // FinishTagAndIgnoreChildren at the end of the loop would swallow the next sibling.
      continue;
    }
    if (name == u"color" && (colors || barColors)) {
      const TExcelColor color = TXlsxColorReaderWriter::GetColor(R, TAutomaticColor::DefaultBackground);
      if (colors) colors->Add(color);
      // A 2006 data bar has a single color child, which becomes the fill. The x14 names below set
      // each part of the bar separately.
      if (barColors) barColors->FillColor = color;
    } else if (barColors && name == u"fillColor") {
      barColors->FillColor = TXlsxColorReaderWriter::GetColor(R, TAutomaticColor::DefaultBackground);
    } else if (barColors && name == u"borderColor") {
      barColors->BorderColor = TXlsxColorReaderWriter::GetColor(R, TAutomaticColor::DefaultForeground);
    } else if (barColors && name == u"negativeFillColor") {
      barColors->NegativeFillColor = TXlsxColorReaderWriter::GetColor(R, TAutomaticColor::DefaultBackground);
    } else if (barColors && name == u"negativeBorderColor") {
      barColors->NegativeBorderColor = TXlsxColorReaderWriter::GetColor(R, TAutomaticColor::DefaultForeground);
    } else if (barColors && name == u"axisColor") {
      barColors->AxisColor = TXlsxColorReaderWriter::GetColor(R, TAutomaticColor::DefaultForeground);
    } else if (icons && name == u"cfIcon") {
      // An icon with an unknown or missing set name gets index 0, which stands for no icon, and
      // keeps its place in the list so that the later icons stay with their thresholds.
      const auto set = static_cast<TCondFmtIconSet>(ValueOf(IconSetWords, R.GetAttribute(u"iconSet"), 0));
      icons->push_back(TConditionalFormatCustomIconDef::Create(set, R.GetAttributeAsInt(u"iconId", 0)));
    }
    R.FinishTagAndIgnoreChildren();
  }
}

// The x14 id inside a 2006 data bar's extension list; empty when there is none.
std::u16string TFormatReader::ReadExtId() {
  std::u16string id, raw;
  if (!Enter(R, raw)) return id;
  while (!R.AtEndElement(raw)) {
    // Extensions with another uri are skipped whole. The loop does not stop at a match, because
    // the rest of the list has to be consumed for ReadRuleChildren to go on; if several ids occur,
    // the last one counts.
    if (R.RecordLocalName() != u"ext" || R.GetAttribute(u"uri") != DataBarExtUri) {
      R.FinishTagAndIgnoreChildren();
      continue;
    }
    std::u16string extRaw;
    if (!Enter(R, extRaw)) continue;
    while (!R.AtEndElement(extRaw)) {
      if (R.RecordLocalName() == u"id") id = R.ReadValueAsString();
      else R.FinishTagAndIgnoreChildren();
    }
  }
  return id;
}

} // namespace

// Called with the cursor on a 2006 conditionalFormatting element. The sheet's 2006 formats must be
// read before ReadExtension runs, since that matches x14 rules against the ids collected here.
void Read(TOpenXmlReader& r, TXlsxRecordLoader& loader, TSheet& sheet) { TFormatReader(r, loader, sheet, false).Read(); }

// Reads the formats inside a worksheet extension and skips its other children. The sheet's
// conditional-format list must exist by then, as both the formats and ClearIds go to it.
void ReadExtension(TOpenXmlReader& r, TXlsxRecordLoader& loader, TSheet& sheet) {
  // The scope makes the 2009 namespace the reader's default one until the function returns, and
  // the RecordName comparisons with unprefixed names below depend on it.
  TDefaultNamespaceScope scope(r, OpenXmlNs::SpreadsheetML2009);
  std::u16string raw;
  if (!Enter(r, raw)) return;
  while (!r.AtEndElement(raw)) {
    if (r.RecordName() != u"conditionalFormattings") {
      r.FinishTagAndIgnoreChildren();
      continue;
    }
    std::u16string listRaw;
    if (Enter(r, listRaw)) {
      while (!r.AtEndElement(listRaw)) {
        // A new format reader for each element starts with its anchor back at A1, as x14 rules
        // need.
        if (r.RecordName() == u"conditionalFormatting") TFormatReader(r, loader, sheet, true).Read();
        else r.FinishTagAndIgnoreChildren();
      }
    }
    // The ids only serve to match x14 rules with 2006 ones, so they are cleared once the list of
    // x14 formats has been read.
    sheet.ConditionalFormats->ClearIds();
  }
}

} // namespace sarvex::XlsxCondFmt
