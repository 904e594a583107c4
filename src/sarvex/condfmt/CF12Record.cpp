/*
 * Turns the bytes of a CF12 record into a stored conditional-format rule and a rule back into
 * those bytes. On reading, GetConditionalRule moves one cursor, pos, through the format block, the
 * formulas, the template fields and last the block of the rule type; the helpers advance the same
 * cursor, so the order of the calls is the layout of the record. On writing, ToBiff8 first runs
 * the type-block writers with null data to learn the size, then allocates and runs them again to
 * fill it. Both passes share the code, so the size and the bytes agree. A change to a field on one
 * side needs the same change on the other.
 */
#include "sarvex/condfmt/CF12Record.h"

#include <algorithm>
#include <cmath>

#include "sarvex/condfmt/CFExRecord.h"
#include "sarvex/condfmt/CondFmtRecord.h"
#include "sarvex/condfmt/CondFmtRecordBytes.h"
#include "sarvex/condfmt/CondFmtTemplates.h"
#include "sarvex/condfmt/ConditionalFormatDefDXF.h"
#include "sarvex/condfmt/ConditionalFormatRuleDXF.h"
#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/IReferences.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/workbook/RangeValuesList.h"

namespace sarvex {

using namespace condfmt;

namespace {

// Rule types (ct) of the record.
constexpr int32_t CtCellIs = 1, CtExpression = 2, CtColorScale = 3, CtDataBar = 4, CtFilter = 5, CtIconSet = 6;
// CFVO types of the record.
constexpr int32_t CfvoNumber = 1, CfvoMin = 2, CfvoMax = 3, CfvoPercent = 4, CfvoPercentile = 5, CfvoFormula = 7;
// A colour takes 4 bytes of type, 4 bytes of value and an 8-byte tint, as WriteCFColor lays it
// out.
constexpr int32_t CFColorSize = 16;
// The only length of the template parameters that is interpreted on reading, and the one written.
constexpr int32_t ParamsSize = 16;

// A formula of one number constant: its value.
bool SingleNumber(const TParsedTokenList* formula, double& value) {
  // On a false return value stays as the caller set it.
  if (!formula || formula->Count() != 1) return false;
  const TBaseParsedToken* token = formula->GetToken(0);
  // Integer and floating-point constants are different token classes, so both have to be tried.
  if (const auto* i = dynamic_cast<const TIntDataToken*>(token)) {
    value = i->GetData();
    return true;
  }
  if (const auto* n = dynamic_cast<const TNumDataToken*>(token)) {
    value = n->GetData();
    return true;
  }
  return false;
}

// Thresholds that are complete with their type alone. ReadCFVO expects no number after a Min or
// Max with an empty formula, and the automatic types are stored as those two, so writing 8 bytes
// here would shift everything after them.
bool NoValueType(TCfvoType type) {
  return type == TCfvoType::Min || type == TCfvoType::Max || type == TCfvoType::AutoMin ||
         type == TCfvoType::AutoMax;
}

// Limits the value to what one byte holds, not to 100: 150 stays 150, 300 becomes 255 and -5
// becomes 0.
uint8_t Percent(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 0xFF)); }

// Tells the listeners that some stops were lost; the save itself goes on. Without listeners the
// message object is not built.
void TraceColorScaleStops() {
  if (!TSarvexTrace::Get_HasListeners()) return;
  TSarvexTrace::Write(std::make_unique<TSaveMemberLeftOutError>(
      u"A colour scale whose values and colours differ in number was saved to XLS with one stop per value and "
      u"colour; the others were left out.",
      u"", u"conditional format: the unpaired values or colours of a colour scale", u"",
      u"XLS keeps one stop per value and colour"));
}

} // namespace

// The constructor takes the bytes by value, so the clone has its own copy of the body.
std::unique_ptr<TBaseRecord> TCF12Record::MemberwiseClone() const { return std::make_unique<TCF12Record>(Data); }

// ---- Reading

TCfvoType TCF12Record::GetCFVOType(int32_t cfvoType) {
  // An unlisted code, such as 0 or 6, is read as a plain number instead of failing the record.
  switch (cfvoType) {
  case CfvoMin: return TCfvoType::Min;
  case CfvoMax: return TCfvoType::Max;
  case CfvoPercent: return TCfvoType::Percent;
  case CfvoPercentile: return TCfvoType::Percentile;
  case CfvoFormula: return TCfvoType::Formula;
  default: return TCfvoType::Number;
  }
}

int32_t TCF12Record::GetCFVOType(TCfvoType valueType) {
  // Not a full inverse of the reading direction: AutoMin and AutoMax share the codes of Min and
  // Max, so they come back from a saved record as Min and Max.
  switch (valueType) {
  case TCfvoType::Percent: return CfvoPercent;
  case TCfvoType::Max:
  case TCfvoType::AutoMax: return CfvoMax;
  case TCfvoType::Min:
  case TCfvoType::AutoMin: return CfvoMin;
  case TCfvoType::Formula: return CfvoFormula;
  case TCfvoType::Percentile: return CfvoPercentile;
  default: return CfvoNumber;
  }
}

std::unique_ptr<TConditionalFormatRuleDXF> TCF12Record::GetConditionalRule(const TxBaseRecord& record,
                                                                         TDXFRecordList& dxfList,
                                                                         TFormatRecordList* numberFormats,
                                                                         INameRecordList* names, TFunctionCache* cache,
                                                                         const IReferences* references) {
  // The context is filled by position, so this relies on the field order Names, Cache, References
  // in TCondFmtFormulaContext.
  return GetConditionalRule(JoinedData(record), dxfList, numberFormats, TCondFmtFormulaContext{names, cache, references});
}

std::unique_ptr<TConditionalFormatRuleDXF> TCF12Record::GetConditionalRule(std::span<const uint8_t> data,
                                                                         TDXFRecordList& dxfList,
                                                                         TFormatRecordList* numberFormats,
                                                                         const TCondFmtFormulaContext& context) {
  // Bytes 0 to 11 are the record id and the 10 bytes ToBiff8 writes as zeros; nothing here reads
  // them. The two formula lengths have to be kept now, because the formulas themselves come only
  // after the format block.
  const int32_t ct = static_cast<int32_t>(Byte(data, 12));
  const int32_t cp = static_cast<int32_t>(Byte(data, 13));
  const int32_t cce1 = static_cast<int32_t>(Word(data, 14));
  const int32_t cce2 = static_cast<int32_t>(Word(data, 16));
  TConditionalFormatKind kind;
  switch (ct) {
  case CtCellIs: kind = TConditionalFormatKind::CellIs; break;
  case CtExpression: kind = TConditionalFormatKind::Expression; break;
  case CtColorScale: kind = TConditionalFormatKind::ColorScale; break;
  case CtDataBar: kind = TConditionalFormatKind::DataBar; break;
  case CtFilter: kind = TConditionalFormatKind::TopN; break;
  case CtIconSet: kind = TConditionalFormatKind::IconSet; break;
  // Leaving here for an unknown type happens before anything has been added to dxfList.
  default: return nullptr;
  }
  // Colour scales, data bars and icon sets get no differential format, so their rule adds nothing
  // to dxfList.
  const bool hasDxf = ct == CtCellIs || ct == CtExpression || ct == CtFilter;
  auto rule = std::make_unique<TConditionalFormatRuleDXF>(kind, u"", -1, 0, true);
  // cp can be any byte value; one above the last known operator becomes NoComparison instead of an
  // undefined enum value.
  if (kind == TConditionalFormatKind::CellIs)
    rule->ConditionType = cp <= static_cast<int32_t>(TConditionType::LessThanOrEqual) ? static_cast<TConditionType>(cp)
                                                                                      : TConditionType::NoComparison;
  // ReadRgbCT fills these definitions and skips its work where one is null, so the one for the
  // kind has to exist before that call.
  if (kind == TConditionalFormatKind::ColorScale)
    rule->ColorScaleDef = std::make_unique<TConditionalFormatDefColorScaleDXF>();
  if (kind == TConditionalFormatKind::DataBar) rule->DataBarDef = std::make_unique<TConditionalFormatDefDataBarDXF>();
  if (kind == TConditionalFormatKind::IconSet) rule->IconSetDef = std::make_unique<TConditionalFormatDefIconSetDXF>();

  // The fixed header ends at byte 17: 12 bytes skipped, ct, cp and two 2-byte formula lengths.
  int32_t pos = 18;
  // The format joins the list only once the whole record has been read.
  std::unique_ptr<TDXFRecord> dxf = hasDxf ? std::make_unique<TDXFRecord>() : nullptr;
  // Called even when dxf is null, because the block still stands before the formulas and pos has
  // to get past it.
  TCFExRecord::ReadDXFN12(numberFormats, data, pos, dxf.get());
  // Null is passed for the references on purpose of the call: only the thresholds in ReadCFVO use
  // context.References.
  rule->Formula1 = ReadFormula(data, pos, cce1, context.Names, context.Cache, nullptr);
  rule->Formula2 = ReadFormula(data, pos, cce2, context.Names, context.Cache, nullptr);
  const int32_t activeLength = static_cast<int32_t>(Word(data, pos));
  pos += 2;
  // An active formula that could be read takes the place of Formula1; if the reader gives null,
  // the earlier Formula1 stays. The rule has no separate place for it, and ToBiff8 writes its
  // length as 0.
  if (activeLength > 0) {
    std::unique_ptr<TParsedTokenList> active = ReadFormula(data, pos, activeLength, context.Names, context.Cache, nullptr);
    if (active) rule->Formula1 = std::move(active);
  }
  // Six bytes follow the formulas: flags, 2-byte priority, 2-byte template id and the length of
  // the parameters. Bit 1 of the flags is stop-if-true.
  rule->StopIfTrue = (Byte(data, pos) & 2) != 0;
  rule->Priority = static_cast<int32_t>(Word(data, pos + 1));
  const int32_t templateId = static_cast<int32_t>(Word(data, pos + 3));
  const int32_t paramsLength = static_cast<int32_t>(Byte(data, pos + 5));
  pos += 6;
  const int32_t paramsPos = pos;
  // Parameters of another length are stepped over without being interpreted, and the template is
  // then not applied. Their position is kept because pos moves on to the type block before they
  // are used.
  if (paramsLength == ParamsSize) Need(data, pos, ParamsSize);
  pos += paramsLength;
  // The block that follows is laid out by the rule type; the template may change the kind after.
  if (pos < static_cast<int32_t>(data.size())) ReadRgbCT(data, pos, *rule, context);
  if (paramsLength == ParamsSize) TCFExRecord::ApplyTemplate(data, *rule, templateId, paramsPos);

  // The count before the addition is the index of the new format: with 3 formats in the list,
  // DxfId is 3 and the list then holds 4.
  if (dxf) {
    rule->DxfId = dxfList.Get_Count();
    dxfList.Add(std::move(dxf));
  }
  return rule;
}

void TCF12Record::ReadRgbCT(std::span<const uint8_t> data, int32_t& pos, TConditionalFormatRuleDXF& rule,
                            const TCondFmtFormulaContext& context) {
  // Kinds without a case, such as CellIs and Expression, have no type block and leave pos where it
  // is.
  switch (rule.Kind) {
  case TConditionalFormatKind::ColorScale: {
    // The 6-byte head is 3 skipped bytes, the number of thresholds, the number of colours and a
    // flag byte. The first number is used for both lists; the writer stores the same value twice.
    const int32_t count = static_cast<int32_t>(Byte(data, pos + 3));
    pos += 6;
    // All thresholds come before all colours, so these two calls cannot be swapped.
    ReadColorScaleCFVOs(data, pos, count, rule, context);
    ReadColorScaleColors(data, pos, count, rule);
    break;
  }
  case TConditionalFormatKind::DataBar: {
    TConditionalFormatDefDataBarDXF* def = rule.DataBarDef.get();
    if (!def) break;
    // Bit 1 hides the value, hence the inverted test: flags 2 gives ShowValue false with direction
    // Context, flags 1 gives RightToLeft with the value shown.
    const uint32_t flags = Byte(data, pos + 3);
    def->Direction = (flags & 1) != 0 ? TDataBarDirection::RightToLeft : TDataBarDirection::Context;
    def->ShowValue = (flags & 2) == 0;
    def->MinLength = static_cast<int32_t>(Byte(data, pos + 4));
    def->MaxLength = static_cast<int32_t>(Byte(data, pos + 5));
    pos += 6;
    Need(data, pos, CFColorSize);
    def->Colors->FillColor = TExcelColor::FromBiff8(data.subspan(static_cast<size_t>(pos), CFColorSize), 0, 8, -1,
                                                    false, 4, 4);
    pos += CFColorSize;
    for (int i = 0; i < 2; ++i) def->Values->Add(ReadCFVO(data, pos, context));
    // The block has no fields for these settings, so they get fixed values: a gradient fill
    // without border or axis, and negative bars that look like positive ones.
    def->NegativeBarColorSameAsPositive = true;
    def->NegativeBarBorderColorSameAsPositive = true;
    def->GradientFill = true;
    def->AxisPosition = TDataBarAxisPosition::None;
    def->Border = false;
    break;
  }
  case TConditionalFormatKind::TopN: {
    // cbFilter counts the bytes after itself, so skipping 2 + cbFilter passes the whole block even
    // if it is longer than the fields read here.
    const int32_t cbFilter = static_cast<int32_t>(Word(data, pos));
    const uint32_t flags = Byte(data, pos + 3);
    // Bit 0 set means top, bit 1 percent: flags 3 is a top percentage, flags 0 a bottom count.
    rule.IsBottom = (flags & 1) == 0;
    rule.IsPercent = (flags & 2) != 0;
    rule.Rank = static_cast<int32_t>(Word(data, pos + 4));
    pos += 2 + cbFilter;
    break;
  }
  case TConditionalFormatKind::IconSet: {
    TConditionalFormatDefIconSetDXF* def = rule.IconSetDef.get();
    if (!def) break;
    const int32_t count = static_cast<int32_t>(Byte(data, pos + 3));
    // The record counts icon sets from 0 and the enum from 1, so byte 0 becomes 1; WriteRgbIconSet
    // subtracts it again.
    const int32_t iconSet = static_cast<int32_t>(Byte(data, pos + 4)) + 1;
    const uint32_t flags = Byte(data, pos + 5);
    // An icon set this system does not know shows the default one rather than an undefined value.
    def->IconSet = iconSet <= static_cast<int32_t>(TCondFmtIconSet::Icons5Boxes) ? static_cast<TCondFmtIconSet>(iconSet)
                                                                                 : TCondFmtIconSet::Icons3TrafficLights1;
    def->ShowValue = (flags & 1) == 0;
    def->Reverse = (flags & 4) != 0;
    pos += 6;
    ReadIconSetCFVOs(data, pos, count, rule, context);
    break;
  }
  default: break;
  }
}

void TCF12Record::ReadColorScaleCFVOs(std::span<const uint8_t> data, int32_t& pos, int32_t count,
                                      TConditionalFormatRuleDXF& rule, const TCondFmtFormulaContext& context) {
  TConditionalFormatDefColorScaleDXF* def = rule.ColorScaleDef.get();
  if (!def) return;
  for (int32_t i = 0; i < count; ++i) {
    def->ValuesAndColors->Values->Add(ReadCFVO(data, pos, context));
    // The position of the stop on the scale is checked for presence and skipped. It is not kept in
    // the rule; the writer computes evenly spaced positions instead.
    Need(data, pos, 8); // numDomain
    pos += 8;
  }
}

void TCF12Record::ReadColorScaleColors(std::span<const uint8_t> data, int32_t& pos, int32_t count,
                                       TConditionalFormatRuleDXF& rule) {
  TConditionalFormatDefColorScaleDXF* def = rule.ColorScaleDef.get();
  if (!def) return;
  for (int32_t i = 0; i < count; ++i) {
    // The 8-byte position comes before its colour here, unlike the threshold list, where it
    // follows. The check after the step also covers the skipped bytes, since the colour lies
    // behind them.
    pos += 8; // numGrange
    Need(data, pos, CFColorSize);
    def->ValuesAndColors->Colors->Add(
        TExcelColor::FromBiff8(data.subspan(static_cast<size_t>(pos), CFColorSize), 0, 8, -1, false, 4, 4));
    pos += CFColorSize;
  }
}

void TCF12Record::ReadIconSetCFVOs(std::span<const uint8_t> data, int32_t& pos, int32_t count,
                                   TConditionalFormatRuleDXF& rule, const TCondFmtFormulaContext& context) {
  TConditionalFormatDefIconSetDXF* def = rule.IconSetDef.get();
  if (!def) return;
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<TConditionalFormatValueObjectDXF> value = ReadCFVO(data, pos, context);
    // Each threshold is followed by 5 bytes: the comparison, where only the value 1 means greater
    // or equal, and 4 that are skipped.
    value->GreaterOrEqual = Byte(data, pos) == 1;
    Need(data, pos + 1, 4);
    pos += 5;
    def->Values->Add(std::move(value));
  }
}

std::unique_ptr<TConditionalFormatValueObjectDXF> TCF12Record::ReadCFVO(std::span<const uint8_t> data, int32_t& pos,
                                                                         const TCondFmtFormulaContext& context) {
  // A threshold starts with 1 byte of type and a 2-byte formula length. That length decides what
  // follows: formula bytes if it is above 0, nothing for Min and Max, an 8-byte number for the
  // rest. Type 1 with length 0 and the number 50 thus takes 11 bytes and yields the integer token
  // 50.
  const TCfvoType type = GetCFVOType(static_cast<int32_t>(Byte(data, pos)));
  const int32_t cce = static_cast<int32_t>(Word(data, pos + 1));
  pos += 3;
  std::unique_ptr<TParsedTokenList> formula;
  if (cce > 0) {
    formula = ReadFormula(data, pos, cce, context.Names, context.Cache, context.References);
  } else if (type != TCfvoType::Min && type != TCfvoType::Max) {
    // 65535 becomes an integer token; 65536, 67.5 and negative numbers stay floating-point tokens.
    const double value = Double(data, pos);
    pos += 8;
    // Whole numbers come back as the integer constant the formula parser makes of them.
    TBaseParsedToken* token = value >= 0 && value <= 0xFFFF && std::floor(value) == value
                                  ? static_cast<TBaseParsedToken*>(new TIntDataToken(static_cast<int32_t>(value)))
                                  : new TNumDataToken(value);
    TParsedTokenList::TTokenArray tokens{token};
    formula = std::make_unique<TParsedTokenList>(std::move(tokens));
  }
  const IReferences* references = context.References;
  const bool externRefs =
      formula && TConditionalFormatRuleDXF::FormulaHasExternRefs(*formula, [references](int32_t externSheet, int32_t) {
        // Without references no sheet counts as an add-in sheet.
        return references && references->IsAddinSheet(externSheet);
      });
  return std::make_unique<TConditionalFormatValueObjectDXF>(true, type, std::move(formula), externRefs);
}

// ---- Writing

int32_t TCF12Record::GetBiff12RuleKind(TConditionalFormatKind kind) {
  switch (kind) {
  case TConditionalFormatKind::CellIs: return CtCellIs;
  case TConditionalFormatKind::ColorScale: return CtColorScale;
  case TConditionalFormatKind::DataBar: return CtDataBar;
  case TConditionalFormatKind::IconSet: return CtIconSet;
  case TConditionalFormatKind::TopN: return CtFilter;
  // A kind without a code of its own is stored as an expression, which fits the standard formula
  // ToBiff8 builds for it.
  default: return CtExpression;
  }
}

int32_t TCF12Record::CalcNumberFormatSize(TExcelFile* workbook, const TDXFRecord& dxf) {
  // DxfnSize is asked with fill, border and font switched off; taking away the header leaves the
  // number format part.
  return TCFRecord::DxfnSize(&dxf, true, false, false, false) - TCFRecord::DxfnHeaderSize;
}

void TCF12Record::ToBiff8(TFunctionCache* cache, const TDXFRecordList* dxfList, TConditionalFormatRuleDXF& rule,
                          const TRangeValuesList* ranges, INameRecordList* names, TExcelFile* workbook,
                          bool onlyCalcSize, int32_t& size, std::vector<uint8_t>& data) {
  data.clear();
  TEncodedFormula f1, f2;
  // CellIs stores its own two formulas. Top N and range formats store none, and every other kind
  // gets one standard formula built for the first range, or for an all-zero range if there is
  // none.
  if (rule.Kind == TConditionalFormatKind::CellIs) {
    f1 = EncodeFormula(rule.Formula1.get(), names);
    f2 = EncodeFormula(rule.Formula2.get(), names);
  } else if (rule.Kind != TConditionalFormatKind::TopN && !rule.IsRangeFormat()) {
    const TExcelRange noRange(0, 0, 0, 0);
    const TExcelRange& first = ranges && ranges->Get_Count() > 0 ? *ranges->Get_Item(0) : noRange;
    TCondFmtTemplates::TStandardFormula formula = TCondFmtTemplates::GetStandardFormula(rule, cache, first);
    f1 = EncodeFormula(formula.Tokens, names);
  }

  const TDXFRecord* dxf = TCFRecord::RuleDxf(dxfList, rule);
  // These flags go both into the size here and into WriteDXFN below; if they differed, the block
  // would not fill the space counted for it.
  const bool font = TCFRecord::WantsFontBlock(dxf), border = TCFRecord::WantsBorderBlock(dxf),
             fill = TCFRecord::WantsPatternBlock(dxf);
  const int32_t blocks = dxf ? TCFRecord::DxfnSize(dxf, true, fill, border, font) - TCFRecord::DxfnHeaderSize : 0;
  const int32_t dxfnSize = TCFExRecord::CalcDFXNSize(dxf, blocks);
  int32_t ctPos = 0;
  // Measuring pass: with null data only the scratch ctPos moves. FixedSize covers the 18-byte
  // header, the 2-byte active length, the 6 bytes of flags, priority, template id and parameter
  // length, and the 16 parameter bytes: 42 in all.
  const int32_t ctSize = WriteRgbCT(names, rule, nullptr, ctPos);
  size = static_cast<int32_t>(f1.Bytes.size() + f2.Bytes.size()) + dxfnSize + ctSize + FixedSize;
  if (onlyCalcSize) return;

  data.assign(static_cast<size_t>(size), 0);
  int32_t pos = 0;
  // The writer works through a reference to pos, so it carries on correctly after WriteDXFN and
  // the additions below change pos directly.
  TRecordWriter w{&data, pos};
  w.U16(RecordId);
  w.Zeros(10); // grbitFrt and ref8
  w.U8(static_cast<uint32_t>(GetBiff12RuleKind(rule.Kind)));
  w.U8(rule.Kind == TConditionalFormatKind::CellIs ? static_cast<uint32_t>(rule.ConditionType) : 0);
  // The length field holds Rpn, while the size above and the output below use all of Bytes.
  w.U16(static_cast<uint32_t>(f1.Rpn));
  w.U16(static_cast<uint32_t>(f2.Rpn));
  pos = TCFExRecord::WriteDXFN(workbook, dxf, true, pos, data, dxfnSize, fill, border, font);
  w.Bytes(f1.Bytes);
  w.Bytes(f2.Bytes);
  w.U16(0); // no active formula
  // Bit 0 is set in every record; stop-if-true is dropped for range formats. A cell rule that
  // stops gives 3.
  w.U8(1 | (rule.StopIfTrue && !rule.IsRangeFormat() ? 2 : 0));
  w.U16(static_cast<uint32_t>(std::clamp(rule.Priority, 0, 0xFFFF)));
  const int32_t templateId = TCondFmtTemplates::CalcTemplate(rule);
  w.U16(static_cast<uint32_t>(templateId));
  w.U8(ParamsSize);
  TCondFmtTemplates::WriteTemplateParams(rule, templateId, data, pos);
  pos += ParamsSize;
  // Second pass, now with the buffer: it has to write exactly the ctSize bytes measured before.
  WriteRgbCT(names, rule, &data, pos);
}

int32_t TCF12Record::WriteRgbCT(INameRecordList* names, const TConditionalFormatRuleDXF& rule,
                                std::vector<uint8_t>* data, int32_t& pos) {
  // Has to cover the same kinds as ReadRgbCT. A kind without a block returns 0 and leaves pos
  // alone.
  switch (rule.Kind) {
  case TConditionalFormatKind::ColorScale: return WriteRgbColorScale(names, rule, data, pos);
  case TConditionalFormatKind::DataBar: return WriteRgbDataBar(names, rule, data, pos);
  case TConditionalFormatKind::IconSet: return WriteRgbIconSet(names, rule, data, pos);
  case TConditionalFormatKind::TopN: return WriteRgbTopN(rule, data, pos);
  default: return 0;
  }
}

int32_t TCF12Record::WriteRgbColorScale(INameRecordList* names, const TConditionalFormatRuleDXF& rule,
                                        std::vector<uint8_t>* data, int32_t& pos) {
  const TConditionalFormatDefColorScaleDXF* def = rule.ColorScaleDef.get();
  if (!def || !def->ValuesAndColors) return 0;
  const TConditionalFormatValueListDXF& values = *def->ValuesAndColors->Values;
  const TConditionalFormatColorList& colors = *def->ValuesAndColors->Colors;
  // One stop per value and colour pair; a single stop sits at 0.
  const int32_t n = std::min({values.Count(), colors.Count(), 0xFF});
  // Reported only in the pass that has a buffer, so one save does not report the same loss twice.
  if (data && (values.Count() != n || colors.Count() != n)) TraceColorScaleStops();
  const int32_t start = pos;
  TRecordWriter w{data, pos};
  w.Zeros(3);
  w.U8(static_cast<uint32_t>(n));
  w.U8(static_cast<uint32_t>(n));
  w.U8(3); // fClamp, fBackground
  // Spreads the stops evenly from 0 to 1: three stops sit at 0, 0.5 and 1. The test on n avoids a
  // division by zero. With two stops of type Min and Max the block takes 6 + 2 * (3 + 8) + 2 * (8
  // + 16) = 76 bytes.
  const auto domain = [n](int32_t i) { return n > 1 ? static_cast<double>(i) / (n - 1) : 0.0; };
  for (int32_t i = 0; i < n; ++i) {
    WriteCFVO(names, values.Items(i), data, pos);
    w.F64(domain(i));
  }
  for (int32_t i = 0; i < n; ++i) {
    w.F64(domain(i));
    WriteCFColor(colors.Items(i), data, pos);
  }
  return pos - start;
}

int32_t TCF12Record::WriteRgbDataBar(INameRecordList* names, const TConditionalFormatRuleDXF& rule,
                                     std::vector<uint8_t>* data, int32_t& pos) {
  const TConditionalFormatDefDataBarDXF* def = rule.DataBarDef.get();
  if (!def) return 0;
  const int32_t start = pos;
  TRecordWriter w{data, pos};
  w.Zeros(3);
  w.U8((def->Direction == TDataBarDirection::RightToLeft ? 1u : 0u) | (def->ShowValue ? 0u : 2u));
  w.U8(Percent(def->MinLength));
  w.U8(Percent(def->MaxLength));
  // The reader expects the 16 colour bytes in every data bar block, so a definition without
  // colours writes the automatic one.
  WriteCFColor(def->Colors ? def->Colors->FillColor : TExcelColor::Automatic(), data, pos);
  if (def->Values)
    for (int32_t i = 0; i < def->Values->Count(); ++i) WriteCFVO(names, def->Values->Items(i), data, pos);
  return pos - start;
}

int32_t TCF12Record::WriteRgbIconSet(INameRecordList* names, const TConditionalFormatRuleDXF& rule,
                                     std::vector<uint8_t>* data, int32_t& pos) {
  const TConditionalFormatDefIconSetDXF* def = rule.IconSetDef.get();
  if (!def) return 0;
  // The count is stored in one byte, so thresholds after the 255th are not written.
  const int32_t count = def->Values ? std::min(def->Values->Count(), 0xFF) : 0;
  const int32_t start = pos;
  TRecordWriter w{data, pos};
  w.Zeros(3);
  w.U8(static_cast<uint32_t>(count));
  // Back to counting from 0; the lower bound keeps an enum value of 0 from wrapping to a huge
  // unsigned number.
  w.U8(static_cast<uint32_t>(std::max(static_cast<int32_t>(def->IconSet) - 1, 0)));
  w.U8((def->ShowValue ? 0u : 1u) | (def->Reverse ? 4u : 0u));
  for (int32_t i = 0; i < count; ++i) {
    const TConditionalFormatValueObjectDXF& value = def->Values->Items(i);
    WriteCFVO(names, value, data, pos);
    w.U8(value.GreaterOrEqual ? 1 : 0);
    w.Zeros(4);
  }
  return pos - start;
}

int32_t TCF12Record::WriteRgbTopN(const TConditionalFormatRuleDXF& rule, std::vector<uint8_t>* data, int32_t& pos) {
  const int32_t start = pos;
  TRecordWriter w{data, pos};
  // The length of what follows: a zero byte, the flags and the 2-byte rank. The whole block is
  // therefore 6 bytes.
  w.U16(4);
  w.U8(0);
  w.U8((rule.IsBottom ? 0u : 1u) | (rule.IsPercent ? 2u : 0u));
  w.U16(static_cast<uint32_t>(std::clamp(rule.Rank, 0, 0xFFFF)));
  return pos - start;
}

void TCF12Record::WriteCFVO(INameRecordList* names, const TConditionalFormatValueObjectDXF& value,
                            std::vector<uint8_t>* data, int32_t& pos) {
  TRecordWriter w{data, pos};
  w.U8(static_cast<uint32_t>(GetCFVOType(value.ValueType)));
  if (NoValueType(value.ValueType)) {
    w.U16(0);
    return;
  }
  // Without a formula the value is written as 0: a reader takes the 8 bytes after cce 0 as
  // the value whatever the type, so they must be there.
  double number = 0;
  // A formula that is just a number is stored as that number, with length 0, whatever the
  // threshold type. The constant 50 gives 1 + 2 + 8 = 11 bytes, which ReadCFVO turns back into the
  // same token.
  if (!value.FormulaTokens || value.FormulaTokens->Count() == 0 || SingleNumber(value.FormulaTokens.get(), number)) {
    w.U16(0);
    w.F64(number);
    return;
  }
  // A real formula has no number after it; the reader tells the two forms apart by the length.
  const TEncodedFormula encoded = EncodeFormula(value.FormulaTokens.get(), names);
  w.U16(static_cast<uint32_t>(encoded.Rpn));
  w.Bytes(encoded.Bytes);
}

void TCF12Record::WriteCFColor(const TExcelColor& color, std::vector<uint8_t>* data, int32_t& pos) {
  TRecordWriter w{data, pos};
  switch (color.ColorType()) {
  case TColorType::Automatic:
    w.U32(0);
    w.U32(0);
    break;
  case TColorType::RGB: {
    const uint32_t rgb = color.RGB();
    // The bytes go out from the highest colour component down, then 0xFF: 0x336699 becomes 33 66
    // 99 FF.
    w.U32(2);
    w.U8(rgb >> 16);
    w.U8(rgb >> 8);
    w.U8(rgb);
    w.U8(0xFF);
    break;
  }
  case TColorType::Theme:
    w.U32(3);
    w.U32(static_cast<uint32_t>(color.Theme()));
    break;
  case TColorType::Indexed: {
    // Palette index 1 is stored as 8 and index 56 as 63; an index outside that range is written as
    // 0x7F.
    const int32_t index = color.Index() + 7;
    w.U32(1);
    w.U32(index >= 8 && index <= 63 ? static_cast<uint32_t>(index) : 0x7Fu);
    break;
  }
  // ToBiff8 meets an unknown colour type already in the measuring pass, so it throws before the
  // buffer is allocated.
  default: XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  }
  // Each case above has written 8 bytes, and the tint completes the 16 that the reader takes per
  // colour.
  w.F64(color.Tint());
}

void TCF12Record::Write32(uint32_t value, std::vector<uint8_t>* data, int32_t& pos) { TRecordWriter{data, pos}.U32(value); }

} // namespace sarvex
