// Conditional formats of a sheet, in the 2006 form and the x14 extension form. Both forms come
// from the same code: each rule goes to the form (or both) the model says it needs. A data bar
// lives in both, its two halves tied by one GUID; formulas are written relative to the top-left
// cell of the format's ranges.
#include <string>

#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/condfmt/ConditionalFormatDefDXF.h"
#include "sarvex/core/Guid.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/workbook/RangeValuesList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/XlsxCellWriter.h"
#include "sarvex/xlsx/XlsxColorReaderWriter.h"
#include "sarvex/xlsx/XlsxCondFmt.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

namespace {

constexpr std::u16string_view ExcelMain2006 = u"http://schemas.microsoft.com/office/excel/2006/main";

// Being noreturn, it can end a function that must return a value, as in TimePeriodFormula.
[[noreturn]] void FileInvalid() { XlsMessages::ThrowException(XlsErr::ErrExcelInvalid); }

// The condition of a time-period rule: pieces joined by the top-left cell.
std::u16string TimePeriodFormula(TTimePeriod period, const std::u16string& c) {
  switch (period) {
  case TTimePeriod::Today: return u"FLOOR(" + c + u",1)=TODAY()";
  case TTimePeriod::Yesterday: return u"FLOOR(" + c + u",1)=TODAY()-1";
  case TTimePeriod::Tomorrow: return u"FLOOR(" + c + u",1)=TODAY()+1";
  // A difference of 0 to 6 days makes seven days with today included; the second comparison keeps
  // future dates out.
  case TTimePeriod::Last7Days: return u"AND(TODAY()-FLOOR(" + c + u",1)<=6,FLOOR(" + c + u",1)<=TODAY())";
  case TTimePeriod::ThisMonth: return u"AND(MONTH(" + c + u")=MONTH(TODAY()),YEAR(" + c + u")=YEAR(TODAY()))";
  case TTimePeriod::LastMonth:
    return u"AND(MONTH(" + c + u")=MONTH(EDATE(TODAY(),0-1)),YEAR(" + c + u")=YEAR(EDATE(TODAY(),0-1)))";
  case TTimePeriod::NextMonth:
    return u"AND(MONTH(" + c + u")=MONTH(EDATE(TODAY(),0+1)),YEAR(" + c + u")=YEAR(EDATE(TODAY(),0+1)))";
  // Weeks run from Sunday to Saturday, as WEEKDAY gives 1 for Sunday. On a Wednesday, WEEKDAY is
  // 4, so a date may lie at most 3 days back, on Sunday, and at most 3 days ahead, on Saturday.
  case TTimePeriod::ThisWeek:
    return u"AND(TODAY()-ROUNDDOWN(" + c + u",0)<=WEEKDAY(TODAY())-1,ROUNDDOWN(" + c +
           u",0)-TODAY()<=7-WEEKDAY(TODAY()))";
  // On a Wednesday the date must lie at least 4 and fewer than 11 days back, which is last week's
  // Saturday to its Sunday.
  case TTimePeriod::LastWeek:
    return u"AND(TODAY()-ROUNDDOWN(" + c + u",0)>=(WEEKDAY(TODAY())),TODAY()-ROUNDDOWN(" + c +
           u",0)<(WEEKDAY(TODAY())+7))";
  // On a Wednesday the date must lie more than 3 and fewer than 11 days ahead, which is days 4 to
  // 10, next Sunday to Saturday.
  case TTimePeriod::NextWeek:
    return u"AND(ROUNDDOWN(" + c + u",0)-TODAY()>(7-WEEKDAY(TODAY())),ROUNDDOWN(" + c +
           u",0)-TODAY()<(15-WEEKDAY(TODAY())))";
  }
  // Reached only with a value outside the enum, for which there is no condition to write.
  FileInvalid();
}

// The condition of a text rule, {0} being the text and {1} the top-left cell.
std::u16string TextFormula(TConditionalFormatKind kind, const std::u16string& text, const std::u16string& c) {
  switch (kind) {
  case TConditionalFormatKind::ContainsText: return u"NOT(ISERROR(SEARCH(" + text + u"," + c + u")))";
  case TConditionalFormatKind::NotContainsText: return u"ISERROR(SEARCH(" + text + u"," + c + u"))";
  case TConditionalFormatKind::BeginsWith: return u"LEFT(" + c + u",LEN(" + text + u"))=" + text;
  default: return u"RIGHT(" + c + u",LEN(" + text + u"))=" + text;
  }
}

// These are the words of the operator attribute, which are not always those of the type attribute:
// NotContainsText is notContains here.
std::u16string_view TextOperator(TConditionalFormatKind kind) {
  switch (kind) {
  case TConditionalFormatKind::ContainsText: return u"containsText";
  case TConditionalFormatKind::NotContainsText: return u"notContains";
  case TConditionalFormatKind::BeginsWith: return u"beginsWith";
  default: return u"endsWith";
  }
}

// A new GUID in braces, in the capitals the extension ids are usually written in.
std::u16string NewRuleId() {
  std::u16string id = GuidToStringB(NewGuid());
  for (char16_t& ch : id)
    if (ch >= u'a' && ch <= u'f') ch = static_cast<char16_t>(ch - u'a' + u'A');
  return id;
}

// Index 0 and values beyond the table fall back to the default set, so the result is always a
// usable word. Callers that need to write no icons must test for that first, as WriteIconSet does
// for its custom icons.
std::u16string_view IconSetWord(TCondFmtIconSet set) {
  const auto v = static_cast<size_t>(set);
  return v >= 1 && v < XlsxCondFmt::IconSetWords.size() ? XlsxCondFmt::IconSetWords[v] : u"3TrafficLights1";
}

// Writes the formats of one sheet in one form, fixed by FX14. WriteFormat sets the top cell and
// passes each rule that this form needs to WriteRule, which calls the other methods for its
// children. The 2006 pass has to come before the x14 pass over the same sheet, because the second
// uses the priorities and data bar ids that the first leaves in the model.
class TCondFmtWriter {
public:
  TCondFmtWriter(TOpenXmlWriter& w, TXlsxRecordWriter& owner, bool x14)
      : W(w), FOwner(owner), FGlobals(owner.Get_Globals()), FX14(x14) {}

  void WriteFormat(TConditionalFormatDXF& format);

private:
  void WriteRule(TConditionalFormatRuleDXF& rule);
  void WriteFormula(std::u16string_view text);
  void WriteFormula1(const TConditionalFormatRuleDXF& rule) { WriteFormula(rule.Formula1Text(&FGlobals, FRow, FCol, true)); }
  void WriteDataBar(const TConditionalFormatRuleDXF& rule, const TConditionalFormatDefDataBarDXF& def);
  void WriteIconSet(const TConditionalFormatDefIconSetDXF& def);
  void WriteCfvos(const TConditionalFormatValueListDXF& values);
  void WriteColor(std::u16string_view name, const TExcelColor& color);
  // Adds an attribute, so it has to be called while the cfRule start tag is still open, before any
  // formula or definition is written.
  void WriteActivePresent(const TConditionalFormatRuleDXF& rule) {
    if (FX14 && !rule.IsEmptyFormula1()) W.WriteAtt(u"activePresent", true);
  }
  std::u16string TopCell() const {
    std::u16string c;
    TXlsxCellWriter::AppendCellRef(c, FRow, FCol);
    return c;
  }

  TOpenXmlWriter& W;
  TXlsxRecordWriter& FOwner;
  TWorkbookGlobals& FGlobals;
  bool FX14;
  // The top cell of the format being written. WriteFormat sets it, and all formula texts are made
  // relative to it, so no rule can be written before that.
  int32_t FRow = 0, FCol = 0;
};

// The form decides where the ranges go: an attribute in 2006, but a trailing xm:sqref element in
// x14, which is why the reader has to anchor x14 rules at A1 first.
void TCondFmtWriter::WriteFormat(TConditionalFormatDXF& format) {
  const std::u16string sqref = TXlsxCellWriter::SqrefText(format.Ranges->GetXlsCellRanges(false));
  FRow = format.AllRange.FirstRow;
  FCol = format.AllRange.FirstCol;
  W.WriteStartElement(u"conditionalFormatting", false);
  // The xm prefix is declared once here and serves the f and sqref elements inside this format.
  if (FX14) W.WriteAtt(u"xmlns", u"xm", u"", ExcelMain2006);
  W.WriteAtt(u"pivot", format.Pivot, false);
  if (!FX14) W.WriteAtt(u"sqref", std::u16string_view(sqref));
  for (auto& rule : format.Rules)
    if (rule && rule->NeedsToBeSaved(FX14)) WriteRule(*rule);
  if (FX14) W.WriteElement(u"sqref", sqref, true, u"xm", ExcelMain2006);
  W.WriteEndElement();
}

// An empty text writes no element at all, so a cell rule with one operand gets no second formula,
// and a rule without a formula none.
void TCondFmtWriter::WriteFormula(std::u16string_view text) {
  if (text.empty()) return;
  if (FX14) W.WriteElement(u"f", text, true, u"xm", ExcelMain2006);
  else W.WriteElement(u"formula", text);
}

// Writes one rule in the current form. All attributes of cfRule must come before its first child,
// which fixes the order inside each case. The rule is not const because a data bar is given its Id
// here.
void TCondFmtWriter::WriteRule(TConditionalFormatRuleDXF& rule) {
  using K = TConditionalFormatKind;
  W.WriteStartElement(u"cfRule", false);
  // The kind indexes the word table directly, so the table must have an entry for every kind, in
  // the order of the enum.
  W.WriteAtt(u"type", XlsxCondFmt::TypeWords[static_cast<size_t>(rule.Kind)]);
  const TDXFRecordList* dxfs = FGlobals.DXFList.get();
  // An index that the style list does not hold is treated as no format, so neither a dangling
  // dxfId nor a lookup out of range can follow.
  const bool hasDxf = rule.DxfId >= 0 && dxfs && rule.DxfId < dxfs->Get_Count();
  if (!FX14 && hasDxf) W.WriteAtt(u"dxfId", rule.DxfId);
  const bool alsoIn2006 = rule.NeedsToBeSaved(false);
  // An x14 rule that is also written in the 2006 form leaves its priority to that half; one that
  // exists only in x14 has to state it itself.
  if (!FX14 || !alsoIn2006) W.WriteAtt(u"priority", rule.Priority, 0);
  if (!rule.IsRangeFormat()) W.WriteAtt(u"stopIfTrue", rule.StopIfTrue, false);
  // These ids tie to nothing, so a fresh one will do. A data bar is excluded because its id has to
  // match its 2006 half and is written in its own case.
  if (FX14 && rule.Kind != K::DataBar) W.WriteAtt(u"id", std::u16string_view(NewRuleId()));
  const std::u16string c = TopCell();
  switch (rule.Kind) {
  case K::Expression: WriteFormula1(rule); break;
  case K::CellIs: {
    const auto op = static_cast<size_t>(rule.ConditionType);
    // Index 0 means no operator, so it is left out, as is a value beyond the table.
    if (op >= 1 && op < XlsxCondFmt::OperatorWords.size()) W.WriteAtt(u"operator", XlsxCondFmt::OperatorWords[op]);
    WriteFormula1(rule);
    WriteFormula(rule.Formula2Text(&FGlobals, FRow, FCol, true));
    break;
  }
  case K::ColorScale:
    WriteFormula1(rule);
    if (const auto* def = rule.ColorScaleDef.get()) {
      W.WriteStartElement(u"colorScale", false);
      WriteCfvos(*def->ValuesAndColors->Values);
      const TConditionalFormatColorList& colors = *def->ValuesAndColors->Colors;
      // All thresholds come first and the colours after them, and the two lists pair up by
      // position.
      for (int32_t i = 0; i < colors.Count(); ++i) WriteColor(u"color", colors.Items(i));
      W.WriteEndElement();
    }
    break;
  case K::DataBar: {
    // The GUID is made where the first half is written and found again by the second.
    if (!FX14 || !alsoIn2006) rule.Id = NewRuleId();
    if (FX14) {
      W.WriteAtt(u"id", std::u16string_view(rule.Id));
      WriteActivePresent(rule);
    }
    WriteFormula1(rule);
    if (rule.DataBarDef) WriteDataBar(rule, *rule.DataBarDef);
    if (!FX14) {
      // This is the link to the x14 half that ReadExtId looks for: an ext with the data bar uri,
      // holding the id.
      W.WriteStartElement(u"extLst", false);
      W.WriteStartElement(u"ext", false);
      W.WriteAtt(u"xmlns", u"x14", u"", OpenXmlNs::SpreadsheetML2009);
      W.WriteAtt(u"uri", XlsxCondFmt::DataBarExtUri);
      W.WriteElement(u"id", rule.Id, true, u"x14", OpenXmlNs::SpreadsheetML2009);
      W.WriteEndElement();
      W.WriteEndElement();
    }
    break;
  }
  case K::IconSet:
    WriteActivePresent(rule);
    WriteFormula1(rule);
    if (rule.IconSetDef) WriteIconSet(*rule.IconSetDef);
    break;
  case K::TopN:
    W.WriteAtt(u"percent", rule.IsPercent, false);
    W.WriteAtt(u"bottom", rule.IsBottom, false);
    W.WriteAtt(u"rank", rule.Rank);
    break;
  case K::UniqueValues:
  case K::DuplicateValues: break;
  case K::ContainsText:
  case K::NotContainsText:
  case K::BeginsWith:
  case K::EndsWith: {
    // For text rules Formula1 is the text searched for and not the whole condition, which
    // TextFormula builds around it.
    std::u16string text = rule.Formula1Text(&FGlobals, FRow, FCol, true);
    // No formula and the quoted empty string are both an empty text. The expression then becomes
    // "" so that the condition still parses, as in LEFT(C5,LEN(""))="", while the text attribute
    // gets an empty literal.
    const bool emptyText = text.empty() || text == u"\"\"";
    if (text.empty()) text = u"\"\"";
    W.WriteAtt(u"operator", TextOperator(rule.Kind));
    if (!FX14) {
      // Rules in the 2006 form hold a literal.
      const std::u16string literal = emptyText ? std::u16string() : rule.Formula1TextOrString(&FGlobals, FRow, FCol, true);
      W.WriteAtt(u"text", std::u16string_view(literal), false);
    }
    WriteFormula(TextFormula(rule.Kind, text, c));
    // The x14 form has no text attribute, so the text follows as a second formula. The reader
    // takes it by position, so it must come after the condition.
    if (FX14) WriteFormula(text);
    break;
  }
  case K::ContainsBlanks:
  case K::NotContainsBlanks:
    // At C5 this gives LEN(TRIM(C5))=0 for blanks and LEN(TRIM(C5))>0 for the opposite; a cell
    // holding only spaces counts as blank.
    WriteFormula(u"LEN(TRIM(" + c + u"))" + (rule.Kind == K::ContainsBlanks ? u"=" : u">") + u"0");
    break;
  case K::ContainsErrors: WriteFormula(u"ISERROR(" + c + u")"); break;
  case K::NotContainsErrors: WriteFormula(u"NOT(ISERROR(" + c + u"))"); break;
  case K::TimePeriod: {
    const auto period = static_cast<size_t>(rule.TimePeriod);
    // The value is tested before it is used as an index into the words, and a bad one stops the
    // save.
    if (period >= XlsxCondFmt::TimePeriodWords.size()) FileInvalid();
    W.WriteAtt(u"timePeriod", XlsxCondFmt::TimePeriodWords[period]);
    WriteFormula(TimePeriodFormula(rule.TimePeriod, c));
    break;
  }
  case K::AboveAverage:
    // The model stores the below-average flag, so it is inverted on the way out, as the reader
    // inverts it on the way in.
    W.WriteAtt(u"aboveAverage", !rule.IsBelowAverage, true);
    W.WriteAtt(u"equalAverage", rule.IncludeAverage, false);
    W.WriteAtt(u"stdDev", rule.StdDev, 0);
    break;
  }
  // x14 rules carry their differential format in full.
  if (FX14 && hasDxf) FOwner.WriteDXF(*dxfs->Get_Item(rule.DxfId), u"x14");
  W.WriteEndElement();
}

// Divides a data bar between its two halves: the 2006 one gets only lengths, showValue, thresholds
// and one colour, while border, gradient, direction, negative colours and axis go to x14.
void TCondFmtWriter::WriteDataBar(const TConditionalFormatRuleDXF& rule, const TConditionalFormatDefDataBarDXF& def) {
  W.WriteStartElement(u"dataBar", false);
  // The 2010 model's lengths are 0 and 100; the 2006 form says nothing then.
  if (FX14 || def.MinLength != 0 || def.MaxLength != 100) {
    // The third arguments are the values the reader assumes for a missing attribute, so the two
    // sides have to be changed together.
    W.WriteAtt(u"minLength", def.MinLength, 10);
    W.WriteAtt(u"maxLength", def.MaxLength, 90);
  }
  W.WriteAtt(u"showValue", def.ShowValue, true);
  const bool noAxis = def.AxisPosition == TDataBarAxisPosition::None;
  if (FX14) {
    W.WriteAtt(u"border", def.Border, false);
    W.WriteAtt(u"gradient", def.GradientFill, true);
    const auto direction = static_cast<size_t>(def.Direction);
    // Only 1 and 2 are written; the reader turns a missing direction into 0. The axis position
    // below works the same way.
    if (direction == 1 || direction == 2) W.WriteAtt(u"direction", XlsxCondFmt::DirectionWords[direction]);
    W.WriteAtt(u"negativeBarColorSameAsPositive", def.NegativeBarColorSameAsPositive, false);
    W.WriteAtt(u"negativeBarBorderColorSameAsPositive", def.NegativeBarBorderColorSameAsPositive, true);
    const auto axis = static_cast<size_t>(def.AxisPosition);
    if (axis == 1 || axis == 2) W.WriteAtt(u"axisPosition", XlsxCondFmt::AxisPositionWords[axis]);
  }
  WriteCfvos(*def.Values);
  const TDataBarColors& colors = *def.Colors;
  if (!FX14) {
    WriteColor(u"color", colors.FillColor);
  } else {
    // The fill is repeated in x14 only for a bar without a 2006 half, since otherwise the color
    // element of that half already holds it.
    if (!rule.NeedsToBeSaved(false)) WriteColor(u"fillColor", colors.FillColor);
    if (def.Border) WriteColor(u"borderColor", colors.BorderColor);
    if (!def.NegativeBarColorSameAsPositive) WriteColor(u"negativeFillColor", colors.NegativeFillColor);
    // A negative border colour means something only if there is a border and it differs from the
    // positive one.
    if (def.Border && !def.NegativeBarBorderColorSameAsPositive)
      WriteColor(u"negativeBorderColor", colors.NegativeBorderColor);
    if (!noAxis) WriteColor(u"axisColor", colors.AxisColor);
  }
  W.WriteEndElement();
}

void TCondFmtWriter::WriteIconSet(const TConditionalFormatDefIconSetDXF& def) {
  W.WriteStartElement(u"iconSet", false);
  // The default set is left out, as the reader takes a missing iconSet attribute for this same
  // set.
  if (def.IconSet != TCondFmtIconSet::Icons3TrafficLights1) W.WriteAtt(u"iconSet", IconSetWord(def.IconSet));
  W.WriteAtt(u"showValue", def.ShowValue, true);
  W.WriteAtt(u"reverse", def.Reverse, false);
  if (FX14) W.WriteAtt(u"custom", def.IsCustom(), false);
  WriteCfvos(*def.Values);
  // The 2006 form has no custom icons, so there only the plain set is written.
  if (FX14)
    for (const TConditionalFormatCustomIconDef& icon : def.CustomIcons) {
      W.WriteStartElement(u"cfIcon", false);
      // NoIcons is tested here because IconSetWord would turn it into the default traffic lights
      // and show an icon where none is wanted.
      W.WriteAtt(u"iconSet", icon.IconSet == TCondFmtIconSet::NoIcons ? u"NoIcons" : IconSetWord(icon.IconSet));
      W.WriteAtt(u"iconId", icon.IconIndex);
      W.WriteEndElement();
    }
  W.WriteEndElement();
}

// Writes the thresholds in list order, which colours and custom icons rely on for their pairing. A
// type outside the word table stops the save before anything is written for that threshold.
void TCondFmtWriter::WriteCfvos(const TConditionalFormatValueListDXF& values) {
  for (int32_t i = 0; i < values.Count(); ++i) {
    const TConditionalFormatValueObjectDXF& v = values.Items(i);
    const auto type = static_cast<int32_t>(v.ValueType);
    if (type < 0 || type >= static_cast<int32_t>(XlsxCondFmt::CfvoWords.size())) FileInvalid();
    // The automatic bounds exist in the x14 form only.
    int32_t word = type;
    if (!FX14 && v.ValueType == TCfvoType::AutoMin) word = static_cast<int32_t>(TCfvoType::Min);
    if (!FX14 && v.ValueType == TCfvoType::AutoMax) word = static_cast<int32_t>(TCfvoType::Max);
    // Only these four types carry a value; the rest are written with their type and gte alone. The
    // test uses the model's own type and not the word put in its place for the 2006 form.
    const bool hasVal = type == 0 || type == 1 || type == 4 || type == 5;
    const std::u16string text = hasVal ? v.ValueText(&FGlobals, true, FRow, FCol) : std::u16string();
    W.WriteStartElement(u"cfvo", false);
    W.WriteAtt(u"type", XlsxCondFmt::CfvoWords[static_cast<size_t>(word)]);
    if (hasVal && !FX14) W.WriteAtt(u"val", std::u16string_view(text));
    W.WriteAtt(u"gte", v.GreaterOrEqual, true);
    // The x14 value is a child element, so it has to wait until the gte attribute is out, whereas
    // the 2006 val is itself an attribute.
    if (hasVal && FX14) W.WriteElement(u"f", text, true, u"xm", ExcelMain2006);
    W.WriteEndElement();
  }
}

void TCondFmtWriter::WriteColor(std::u16string_view name, const TExcelColor& color) {
  W.WriteStartElement(name, false);
  TXlsxColorReaderWriter::WriteColor(W, color);
  W.WriteEndElement();
}

} // namespace

// Writes every format that has something to save in the given form. The 2006 call must come first:
// it settles the priorities and makes the data bar ids that the x14 call then reads from the
// model.
void TXlsxRecordWriter::WriteConditionalFormatting(TSheet& sheet, bool x14) {
  if (!sheet.ConditionalFormats) return;
  TConditionalFormatDXFList& list = *sheet.ConditionalFormats;
  // Priorities are distinct and positive before either form is written.
  if (!x14) list.FixPriorities();
  TCondFmtWriter writer(FDataStream, *this, x14);
  for (int32_t i = 0; i < list.Get_Count(); ++i)
    if (list.NeedsToBeSaved(i, x14)) writer.WriteFormat(*list.Get_Item(i));
}

bool TXlsxRecordWriter::HasX14ConditionalFormats(const TSheet& sheet) {
  if (!sheet.ConditionalFormats) return false;
  const TConditionalFormatDXFList& list = *sheet.ConditionalFormats;
  for (int32_t i = 0; i < list.Get_Count(); ++i)
    if (list.NeedsToBeSaved(i, true)) return true;
  return false;
}

// Writes the whole extension element around the x14 formats, or nothing if no format needs that
// form, so that no empty ext is left in the sheet.
void TXlsxRecordWriter::WriteConditionalFormats2010(TSheet& sheet) {
  if (!HasX14ConditionalFormats(sheet)) return;
  FDataStream.WriteStartElement(u"ext", false);
  FDataStream.WriteAtt(u"xmlns", u"x14", u"", OpenXmlNs::SpreadsheetML2009);
  FDataStream.WriteAtt(u"uri", XlsxCondFmt::ExtUri);
  {
    // Within this block elements take the x14 prefix. The scope ends before the last
    // WriteEndElement, as ext itself was opened without the prefix.
    TDefaultPrefixScope prefix(FDataStream, u"x14");
    FDataStream.WriteStartElement(u"conditionalFormattings", false);
    WriteConditionalFormatting(sheet, true);
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

} // namespace sarvex
