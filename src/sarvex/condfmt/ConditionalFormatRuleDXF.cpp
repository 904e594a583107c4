/*
 * Builds one rule type for every kind of conditional format, converts it to and from the public
 * rule objects, and keeps its formulas in step with sheet edits. Factories fill the fields of
 * their kind; graded kinds also own a definition with threshold formulas. Formulas are token lists
 * parsed relative to an anchor cell, and edits, copies and text output all work on those tokens.
 * FromPublicRule registers the differential format after the rule is built, and ToPublicRule reads
 * it back by index. RuleNeeds2010 and NeedsToBeSaved choose between the base part and the 2010
 * extension, and MixWith2010 merges an extension rule into its base rule.
 */
#include "sarvex/condfmt/ConditionalFormatRuleDXF.h"

#include <utility>

#include "sarvex/condfmt/ConditionalFormatDefDXF.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/TokenManipulator.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

// The text of a list made of one string constant, or null.
const std::u16string* SingleString(const TParsedTokenList* list, std::u16string& buffer) {
  // The result points into the caller's buffer, so it lives only as long as that buffer. Null
  // means "not a single string constant"; a constant holding empty text still gives a non-null
  // pointer to an empty string, and callers tell the two apart.
  if (!list || list->Count() != 1) return nullptr;
  const auto* token = dynamic_cast<const TStrDataToken*>(list->GetToken(0));
  if (!token) return nullptr;
  buffer = token->GetData();
  return &buffer;
}

// Makes the one-token list that SingleString recognises. The text goes in as it is, so "=A1" stays
// four characters of text and is not parsed.
std::unique_ptr<TParsedTokenList> StringConstant(const std::u16string& text) {
  auto token = std::make_unique<TStrDataToken>(text, false, u"");
  TParsedTokenList::TTokenArray tokens;
  tokens.push_back(token.get());
  auto list = std::make_unique<TParsedTokenList>(std::move(tokens));
  // The array holds a raw pointer, so the unique_ptr keeps the token until the list exists: if
  // building the list throws, the token is still freed here. Releasing afterwards leaves a single
  // owner and prevents a double delete.
  static_cast<void>(token.release());
  return list;
}

// Null stays null, so a rule without a second formula gets a copy without one, not an empty list.
// The cache matters only to copies into another workbook; copies within the same workbook pass
// null.
std::unique_ptr<TParsedTokenList> CloneTokens(const TParsedTokenList* list, bool otherWorkbook, TFunctionCache* cache) {
  if (!list) return nullptr;
  return std::unique_ptr<TParsedTokenList>(list->Clone(otherWorkbook, cache));
}

// Runs an adjustment, turning a token that cannot follow into the rule's own message.
template <class F>
void AdjustTokens(F&& adjust) {
  // Only ETokenException is translated, because it carries the token to name in the message. Other
  // exceptions pass through unchanged.
  try {
    adjust();
  } catch (const ETokenException& e) {
    XlsMessages::ThrowException(XlsErr::ErrBadCF, {e.Token()});
  }
}

} // namespace

TConditionalFormatRuleDXF::TConditionalFormatRuleDXF(TConditionalFormatKind kind, std::u16string id, int32_t dxfId,
                                                     int32_t priority, bool stopIfTrue)
    : Kind(kind), DxfId(dxfId), Priority(priority), StopIfTrue(stopIfTrue), Id(std::move(id)) {}

// Defined here, where the definition types are complete, because destroying the unique_ptr members
// needs the full types.
TConditionalFormatRuleDXF::~TConditionalFormatRuleDXF() = default;

// ---- the forms

std::unique_ptr<TConditionalFormatRuleDXF>
TConditionalFormatRuleDXF::CreateFormula(TConditionalFormatKind kind, std::u16string id, int32_t dxfId,
                                         int32_t priority, bool stopIfTrue, TExcelFile* context,
                                         const std::u16string& formula1, const std::u16string& formula2,
                                         int32_t anchorRow, int32_t anchorCol, bool readingXlsx) {
  auto rule = std::make_unique<TConditionalFormatRuleDXF>(kind, std::move(id), dxfId, priority, stopIfTrue);
  // Both calls share one HasExternRefs flag. GetFormulaTokens may raise it but does not lower it,
  // so an external reference in either formula marks the whole rule, and a local second formula
  // does not wipe out what the first one found.
  rule->Formula1 = GetFormulaTokens(context, formula1, anchorRow, anchorCol, readingXlsx, rule->HasExternRefs);
  rule->Formula2 = GetFormulaTokens(context, formula2, anchorRow, anchorCol, readingXlsx, rule->HasExternRefs);
  return rule;
}

std::unique_ptr<TConditionalFormatRuleDXF>
TConditionalFormatRuleDXF::CreateCellIs(std::u16string id, int32_t dxfId, int32_t priority, bool stopIfTrue,
                                        TExcelFile* context, TConditionType conditionType,
                                        const std::u16string& formula1, const std::u16string& formula2,
                                        int32_t anchorRow, int32_t anchorCol, bool readingXlsx) {
  // The comparison is stored after the formulas are parsed, since the parsing does not depend on
  // it. A comparison with one operand passes an empty formula2, which leaves Formula2 null.
  auto rule = CreateFormula(TConditionalFormatKind::CellIs, std::move(id), dxfId, priority, stopIfTrue, context,
                            formula1, formula2, anchorRow, anchorCol, readingXlsx);
  rule->ConditionType = conditionType;
  return rule;
}

namespace {
// A graded rule: its formula parsed, then the definition put in the rule's slot for it.
template <class TDef>
std::unique_ptr<TConditionalFormatRuleDXF>
CreateGraded(TConditionalFormatKind kind, std::unique_ptr<TDef> TConditionalFormatRuleDXF::*slot, std::u16string id,
             int32_t dxfId, int32_t priority, bool stopIfTrue, TExcelFile* context, const std::u16string& formula,
             std::unique_ptr<TDef> def, int32_t anchorRow, int32_t anchorCol, bool readingXlsx) {
  // The pointer to member lets one template serve the three graded kinds. Formula2 stays null
  // because its text is empty, and a null def leaves the slot null. HasExternRefs covers the
  // rule's own formula only; references inside def's thresholds are asked for separately, through
  // DefHasExternRefs and RuleNeeds2010.
  auto rule = TConditionalFormatRuleDXF::CreateFormula(kind, std::move(id), dxfId, priority, stopIfTrue, context,
                                                       formula, u"", anchorRow, anchorCol, readingXlsx);
  (*rule).*slot = std::move(def);
  return rule;
}
} // namespace

std::unique_ptr<TConditionalFormatRuleDXF>
TConditionalFormatRuleDXF::CreateColorScale(std::u16string id, int32_t dxfId, int32_t priority, bool stopIfTrue,
                                            TExcelFile* context, const std::u16string& formula,
                                            std::unique_ptr<TConditionalFormatDefColorScaleDXF> def,
                                            int32_t anchorRow, int32_t anchorCol, bool readingXlsx) {
  return CreateGraded(TConditionalFormatKind::ColorScale, &TConditionalFormatRuleDXF::ColorScaleDef, std::move(id),
                      dxfId, priority, stopIfTrue, context, formula, std::move(def), anchorRow, anchorCol, readingXlsx);
}

std::unique_ptr<TConditionalFormatRuleDXF>
TConditionalFormatRuleDXF::CreateDataBar(std::u16string id, int32_t dxfId, int32_t priority, bool stopIfTrue,
                                         TExcelFile* context, const std::u16string& formula,
                                         std::unique_ptr<TConditionalFormatDefDataBarDXF> def, int32_t anchorRow,
                                         int32_t anchorCol, bool readingXlsx) {
  return CreateGraded(TConditionalFormatKind::DataBar, &TConditionalFormatRuleDXF::DataBarDef, std::move(id), dxfId,
                      priority, stopIfTrue, context, formula, std::move(def), anchorRow, anchorCol, readingXlsx);
}

std::unique_ptr<TConditionalFormatRuleDXF>
TConditionalFormatRuleDXF::CreateIconSet(std::u16string id, int32_t dxfId, int32_t priority, bool stopIfTrue,
                                         TExcelFile* context, const std::u16string& formula,
                                         std::unique_ptr<TConditionalFormatDefIconSetDXF> def, int32_t anchorRow,
                                         int32_t anchorCol, bool readingXlsx) {
  return CreateGraded(TConditionalFormatKind::IconSet, &TConditionalFormatRuleDXF::IconSetDef, std::move(id), dxfId,
                      priority, stopIfTrue, context, formula, std::move(def), anchorRow, anchorCol, readingXlsx);
}

std::unique_ptr<TConditionalFormatRuleDXF> TConditionalFormatRuleDXF::CreateTopN(std::u16string id, int32_t dxfId,
                                                                                 int32_t priority, bool stopIfTrue,
                                                                                 int32_t rank, bool isBottom,
                                                                                 bool isPercent) {
  // This kind has no formula, so it needs neither workbook nor anchor. Formula1 and Formula2 stay
  // null, and the methods that walk FormulaSlots skip them.
  auto rule = std::make_unique<TConditionalFormatRuleDXF>(TConditionalFormatKind::TopN, std::move(id), dxfId,
                                                          priority, stopIfTrue);
  rule->Rank = rank;
  rule->IsBottom = isBottom;
  rule->IsPercent = isPercent;
  return rule;
}

std::unique_ptr<TConditionalFormatRuleDXF>
TConditionalFormatRuleDXF::CreateText(TConditionalFormatKind kind, std::u16string id, int32_t dxfId, int32_t priority,
                                      bool stopIfTrue, TExcelFile* context, const std::u16string& text,
                                      int32_t anchorRow, int32_t anchorCol, bool readingXlsx, bool textIsLiteral) {
  // The caller decides how the text is read. With textIsLiteral false, "=A1" is parsed as a
  // reference; with it true, the same text becomes a string constant. The empty text differs too:
  // parsed, it leaves Formula1 null, while as a literal it gives a one-token list holding an empty
  // string.
  if (!textIsLiteral)
    return CreateFormula(kind, std::move(id), dxfId, priority, stopIfTrue, context, text, u"", anchorRow, anchorCol,
                         readingXlsx);
  auto rule = std::make_unique<TConditionalFormatRuleDXF>(kind, std::move(id), dxfId, priority, stopIfTrue);
  rule->Formula1 = StringConstant(text);
  return rule;
}

std::unique_ptr<TConditionalFormatRuleDXF>
TConditionalFormatRuleDXF::CreateTimePeriod(std::u16string id, int32_t dxfId, int32_t priority, bool stopIfTrue,
                                            TTimePeriod timePeriod) {
  auto rule = std::make_unique<TConditionalFormatRuleDXF>(TConditionalFormatKind::TimePeriod, std::move(id), dxfId,
                                                          priority, stopIfTrue);
  rule->TimePeriod = timePeriod;
  return rule;
}

std::unique_ptr<TConditionalFormatRuleDXF>
TConditionalFormatRuleDXF::CreateAboveAverage(std::u16string id, int32_t dxfId, int32_t priority, bool stopIfTrue,
                                              bool isBelowAverage, bool includeAverage, int32_t stdDev) {
  auto rule = std::make_unique<TConditionalFormatRuleDXF>(TConditionalFormatKind::AboveAverage, std::move(id), dxfId,
                                                          priority, stopIfTrue);
  rule->IsBelowAverage = isBelowAverage;
  rule->IncludeAverage = includeAverage;
  // StdDev is a setting of the rule, handed back unchanged by ToPublicRule. It is a different
  // field from StandardDeviation, which MemberwiseClone copies next to the average.
  rule->StdDev = stdDev;
  return rule;
}

// Copies the plain fields and leaves Formula1, Formula2 and the three definitions null, because
// those have a single owner and need a deep copy. Clone and Duplicate add them afterwards, so the
// result is incomplete on its own. A new plain field must be listed here, or both kinds of copy
// lose it.
std::unique_ptr<TConditionalFormatRuleDXF> TConditionalFormatRuleDXF::MemberwiseClone() const {
  auto copy = std::make_unique<TConditionalFormatRuleDXF>(Kind, Id, DxfId, Priority, StopIfTrue);
  copy->TopNThreshold = TopNThreshold;
  copy->Average = Average;
  copy->HasAverage = HasAverage;
  copy->StandardDeviation = StandardDeviation;
  copy->HasExternRefs = HasExternRefs;
  copy->DuplicateCells = DuplicateCells;
  copy->ConditionType = ConditionType;
  copy->IsBottom = IsBottom;
  copy->IsPercent = IsPercent;
  copy->Rank = Rank;
  copy->TimePeriod = TimePeriod;
  copy->IsBelowAverage = IsBelowAverage;
  copy->IncludeAverage = IncludeAverage;
  copy->StdDev = StdDev;
  return copy;
}

// ---- formulas

std::unique_ptr<TParsedTokenList> TConditionalFormatRuleDXF::GetFormulaTokens(TExcelFile* context,
                                                                              const std::u16string& text,
                                                                              int32_t anchorRow, int32_t anchorCol,
                                                                              bool readingXlsx, bool& hasExternRefs) {
  // An empty text gives null rather than an empty list, and GenericFormulaText turns null back
  // into an empty text, so an absent formula survives the round trip.
  if (text.empty()) return nullptr;
  // Text read from xlsx comes without the leading equals sign, so "A1>5" becomes "=A1>5" before
  // parsing. Other callers must supply the sign themselves.
  std::u16string formula = readingXlsx ? u"=" + text : text;
  // Without a workbook the formula is parsed as if it stood on sheet 1, the first in the 1-based
  // count.
  const int32_t sheet = context ? context->Get_ActiveSheet() : 1;
  TFormulaConvertTextToInternal parser(context, sheet, false, std::move(formula), true, true, false,
                                       std::u16string(), TFmReturnType::Value, false);
  parser.SetReadingCFsOrDVs();
  if (readingXlsx) parser.SetReadingXlsx(nullptr);
  // The anchor and reading modes have to be set before Parse, since they decide how the text is
  // understood. Relative references are taken from this anchor, so the tokens must later be
  // written out with a matching row and column to give the same text.
  parser.SetStartForRelativeRefs(anchorRow, anchorCol);
  parser.Parse();
  std::unique_ptr<TParsedTokenList> tokens = parser.GetTokens();
  // The flag is only raised here. Writing false would erase what an earlier formula of the same
  // rule had set.
  if (tokens && FormulaHasExternRefs(*tokens, context)) hasExternRefs = true;
  return tokens;
}

// Row and col are the cell that relative references are written for: the same tokens give
// different text for another cell. The length limit for string constants is passed only when
// writing xlsx; otherwise the call gets 0.
std::u16string TConditionalFormatRuleDXF::GenericFormulaText(const TParsedTokenList* formula,
                                                             const IFormulaGlobals* globals, int32_t row, int32_t col,
                                                             bool forXlsx) {
  if (!formula) return {};
  return TFormulaConvertInternalToText::AsString(formula, row, col, nullptr, globals,
                                                 forXlsx ? TVevConsts::Get_Max_FormulaStringConstant() : 0, forXlsx,
                                                 false, false, forXlsx, nullptr);
}

std::u16string TConditionalFormatRuleDXF::Formula1Text(const IFormulaGlobals* globals, int32_t row, int32_t col,
                                                       bool forXlsx) const {
  return GenericFormulaText(Formula1.get(), globals, row, col, forXlsx);
}

std::u16string TConditionalFormatRuleDXF::Formula2Text(const IFormulaGlobals* globals, int32_t row, int32_t col,
                                                       bool forXlsx) const {
  return GenericFormulaText(Formula2.get(), globals, row, col, forXlsx);
}

// Returns a constant such as abc as bare text, without quotes or equals sign. A constant that is
// empty or begins with "=" goes out as formula text instead, because FromPublicRule decides by the
// first character: the bare text =x would come back as a formula and no longer as a string.
std::u16string TConditionalFormatRuleDXF::Formula1TextOrString(const IFormulaGlobals* globals, int32_t row,
                                                               int32_t col, bool forXlsx) const {
  std::u16string buffer;
  const std::u16string* text = SingleString(Formula1.get(), buffer);
  if (text && !text->empty() && (*text)[0] != u'=') return *text;
  return Formula1Text(globals, row, col, forXlsx);
}

// A missing list and a list without tokens both count as empty, the same test the adjusting
// methods use before they touch a slot.
bool TConditionalFormatRuleDXF::IsEmptyFormula1() const { return !Formula1 || Formula1->Count() == 0; }
bool TConditionalFormatRuleDXF::IsEmptyFormula2() const { return !Formula2 || Formula2->Count() == 0; }

// ---- queries

bool TConditionalFormatRuleDXF::IsRangeFormat() const {
  // These are the three kinds built through CreateGraded, the ones that can own a definition with
  // thresholds. They carry no differential format on the public side.
  return Kind == TConditionalFormatKind::ColorScale || Kind == TConditionalFormatKind::DataBar ||
         Kind == TConditionalFormatKind::IconSet;
}

// The kinds listed judge a cell against the other cells of the range: a top 10 rule, for example,
// can change its answer for one cell when a neighbour changes. The remaining kinds answer from the
// cell itself or from a formula. A new kind falls to false unless it is added here.
bool TConditionalFormatRuleDXF::NeedsToBeCopied() const {
  switch (Kind) {
  case TConditionalFormatKind::ColorScale:
  case TConditionalFormatKind::DataBar:
  case TConditionalFormatKind::IconSet:
  case TConditionalFormatKind::TopN:
  case TConditionalFormatKind::UniqueValues:
  case TConditionalFormatKind::DuplicateValues:
  case TConditionalFormatKind::AboveAverage: return true;
  default: return false;
  }
}

bool TConditionalFormatRuleDXF::HasNumericBlock(const TDXFRecordList& dxfList) const {
  // Both ends of the index are tested before the list is read: -1 stands for no differential
  // format, and an index at or past the count gives false instead of reaching Get_Item.
  return DxfId >= 0 && DxfId < dxfList.Get_Count() && dxfList.Get_Item(DxfId)->NumFormat != nullptr;
}

// Lower priority numbers sort first: 1 against 3 gives -1, and equal numbers give 0. Comparing
// instead of subtracting cannot overflow for numbers that lie far apart. Null or an object of
// another class gives -1.
int32_t TConditionalFormatRuleDXF::CompareTo(const TSarvexObject* other) const {
  const auto* rule = dynamic_cast<const TConditionalFormatRuleDXF*>(other);
  if (!rule) return -1;
  return Priority < rule->Priority ? -1 : (Priority > rule->Priority ? 1 : 0);
}

// The list still belongs to its definition; callers only borrow it. The first definition present
// decides, so a data bar without a value list gives null and the other slots are not tried.
TConditionalFormatValueListDXF* TConditionalFormatRuleDXF::Thresholds() const {
  if (DataBarDef) return DataBarDef->Values.get();
  if (IconSetDef) return IconSetDef->Values.get();
  if (ColorScaleDef && ColorScaleDef->ValuesAndColors) return ColorScaleDef->ValuesAndColors->Values.get();
  return nullptr;
}

// Gives the addresses of the owning pointers, so one loop can reach every formula of the rule. A
// colour scale with three thresholds gives 2 + 3 = 5 slots. A slot may hold null or an empty list,
// which each caller has to skip. The addresses point into the rule and its threshold list, so take
// them afresh for each operation and do not store them.
std::vector<std::unique_ptr<TParsedTokenList>*> TConditionalFormatRuleDXF::FormulaSlots() {
  std::vector<std::unique_ptr<TParsedTokenList>*> slots{&Formula1, &Formula2};
  if (TConditionalFormatValueListDXF* values = Thresholds())
    for (int32_t i = 0; i < values->Count(); ++i) slots.push_back(&values->Items(i).FormulaTokens);
  return slots;
}

// Looks only inside the definitions; the HasExternRefs field answers for Formula1 and Formula2. A
// rule is free of external references only when both say so.
bool TConditionalFormatRuleDXF::DefHasExternRefs() const {
  return (DataBarDef && DataBarDef->HasExternRefs()) || (IconSetDef && IconSetDef->HasExternRefs()) ||
         (ColorScaleDef && ColorScaleDef->HasExternRefs());
}

// ---- the 2010 extension

bool TConditionalFormatRuleDXF::StringIsFormula(const std::u16string& text) { return !text.empty() && text[0] == u'='; }

// These sets exist only in the 2010 extension, so RuleNeeds2010 sends a rule that uses one there
// even when its icons are not customised and its thresholds are plain numbers.
bool TConditionalFormatRuleDXF::IsIconSet2010(TCondFmtIconSet iconSet) {
  return iconSet == TCondFmtIconSet::NoIcons || iconSet == TCondFmtIconSet::Icons3Triangles ||
         iconSet == TCondFmtIconSet::Icons3Stars || iconSet == TCondFmtIconSet::Icons5Boxes;
}

// The general test comes first and settles formulas without external references at once. Only the
// others are scanned token by token, because a name that belongs to an add-in must not count. A
// formula whose sole external token is such a name therefore ends in false.
bool TConditionalFormatRuleDXF::FormulaHasExternRefs(const TParsedTokenList& tokens,
                                                     const std::function<bool(int32_t, int32_t)>& isAddinName) {
  if (!TTokenManipulator::HasExternRefs(tokens, false)) return false;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    const TBaseParsedToken* token = tokens.GetToken(i);
    const int32_t baseId = token->GetBaseId();
    if (baseId == 0x3A || baseId == 0x3B) return true;
    // Base id 0x39 has to be tested first: it is what makes the cast to TNameXToken valid, and the
    // right side runs only after it holds.
    if (baseId == 0x39 &&
        !isAddinName(token->Get_ExternSheet(), static_cast<const TNameXToken*>(token)->NameIndex))
      return true;
  }
  return false;
}

// Without a workbook no name can be recognised as an add-in's, so each name token with base id
// 0x39 counts as external. With one, only the isAddIn answer is used; the other two outputs are
// there because the call requires them.
bool TConditionalFormatRuleDXF::FormulaHasExternRefs(const TParsedTokenList& tokens, TExcelFile* context) {
  return FormulaHasExternRefs(tokens, [context](int32_t externSheet, int32_t nameIndex) {
    if (!context) return false;
    std::u16string addInName;
    bool notFound = false;
    bool isAddIn = false;
    context->GetNamedRangeData(externSheet, nameIndex, addInName, notFound, isAddIn);
    return isAddIn;
  });
}

// An external reference in Formula1 or Formula2 settles the matter for any kind. After that each
// kind has its own reasons, and kinds not listed stay in the base part.
bool TConditionalFormatRuleDXF::RuleNeeds2010() const {
  if (HasExternRefs) return true;
  switch (Kind) {
  case TConditionalFormatKind::ColorScale: return ColorScaleDef && ColorScaleDef->HasExternRefs();
  // Data bars always have settings that only the extension can hold, such as the axis and negative
  // colours that MixWith2010 takes over. NeedsToBeSaved treats this kind separately, because this
  // answer does not exclude the base part.
  case TConditionalFormatKind::DataBar: return true;
  case TConditionalFormatKind::IconSet:
    if (!IconSetDef) return false;
    return IconSetDef->HasExternRefs() || IconSetDef->IsCustom() || IsIconSet2010(IconSetDef->IconSet);
  case TConditionalFormatKind::ContainsText:
  case TConditionalFormatKind::NotContainsText:
  case TConditionalFormatKind::BeginsWith:
  case TConditionalFormatKind::EndsWith: {
    if (!Formula1) return false;
    std::u16string buffer;
    const std::u16string* text = SingleString(Formula1.get(), buffer);
    // The base part takes only a plain constant: "abc" and the empty text stay there. A text that
    // is computed, for instance from a cell reference, gives a null pointer and needs the
    // extension, and so does a constant that begins with "=".
    return !text || StringIsFormula(*text);
  }
  default: return false;
  }
}

// Asked separately for the base part and for the extension. A data bar goes to the extension every
// time, and to the base part as well unless it has external references, so it is usually written
// twice. Any other kind goes to exactly one part: an icon set with custom icons answers false for
// the base part and true for the extension.
bool TConditionalFormatRuleDXF::NeedsToBeSaved(bool inExtension) const {
  if (Kind == TConditionalFormatKind::DataBar)
    return inExtension || !(HasExternRefs || (DataBarDef && DataBarDef->HasExternRefs()));
  return RuleNeeds2010() == inExtension;
}

// This rule stays the master: its id, priority, differential format and formulas are kept, and
// only definition settings come over. Nothing happens when the other rule is null or of another
// kind, or when either side lacks the definition.
void TConditionalFormatRuleDXF::MixWith2010(TConditionalFormatRuleDXF* extensionRule) {
  if (!extensionRule || extensionRule->Kind != Kind) return;
  if (Kind == TConditionalFormatKind::DataBar && DataBarDef && extensionRule->DataBarDef) {
    TConditionalFormatDefDataBarDXF& base = *DataBarDef;
    TConditionalFormatDefDataBarDXF& ext = *extensionRule->DataBarDef;
    base.Border = ext.Border;
    base.GradientFill = ext.GradientFill;
    base.Direction = ext.Direction;
    base.NegativeBarColorSameAsPositive = ext.NegativeBarColorSameAsPositive;
    base.NegativeBarBorderColorSameAsPositive = ext.NegativeBarBorderColorSameAsPositive;
    base.AxisPosition = ext.AxisPosition;
    // Only these four colours are taken from the extension. The remaining colours of the base
    // definition stay as they were.
    base.Colors->BorderColor = ext.Colors->BorderColor;
    base.Colors->NegativeFillColor = ext.Colors->NegativeFillColor;
    base.Colors->NegativeBorderColor = ext.Colors->NegativeBorderColor;
    base.Colors->AxisColor = ext.Colors->AxisColor;
    // An extension without thresholds leaves the base ones in place, since an empty list must not
    // replace them. Otherwise the values are moved, not copied, so the extension rule should not
    // be used for its thresholds afterwards.
    if (ext.Values && ext.Values->Count() > 0) base.Values->MoveFrom(ext.Values.get());
    base.MinLength = ext.MinLength;
    base.MaxLength = ext.MaxLength;
  } else if (Kind == TConditionalFormatKind::IconSet && IconSetDef && extensionRule->IconSetDef) {
    // Thresholds are not touched here, unlike for data bars: only the set and the custom icons
    // change.
    IconSetDef->IconSet = extensionRule->IconSetDef->IconSet;
    IconSetDef->CustomIcons = extensionRule->IconSetDef->CustomIcons;
  }
}

// ---- following the sheet

void TConditionalFormatRuleDXF::ArrangeTokensInsertRange(TParsedTokenList* tokens, const TXlsCellRange& cellRange,
                                                         int32_t fmlaRow, int32_t fmlaCol, int32_t rowCount,
                                                         int32_t colCount, TSheetInfo& sheetInfo) {
  // Works on the tokens in place. Null and empty lists return at once, so callers can pass every
  // slot without testing it. fmlaRow and fmlaCol tell where the formula stands, which relative
  // references need to find the cells they mean.
  if (!tokens || tokens->Count() == 0) return;
  AdjustTokens([&] {
    TTokenManipulator::ArrangeInsertAndCopyRange(*tokens, cellRange, fmlaRow, fmlaCol, rowCount, colCount, 0, 0,
                                                 sheetInfo, false, nullptr);
  });
}

void TConditionalFormatRuleDXF::ArrangeTokensMoveRange(TParsedTokenList* tokens, const TXlsCellRange& cellRange,
                                                       int32_t fmlaRow, int32_t fmlaCol, int32_t newRow,
                                                       int32_t newCol, TSheetInfo& sheetInfo) {
  if (!tokens || tokens->Count() == 0) return;
  AdjustTokens([&] {
    TTokenManipulator::ArrangeMoveRange(*tokens, cellRange, fmlaRow, fmlaCol, newRow, newCol, sheetInfo, nullptr);
  });
}

void TConditionalFormatRuleDXF::ArrangeInsertRange(const TXlsCellRange& cellRange, int32_t fmlaRow, int32_t fmlaCol,
                                                   int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo) {
  // The slots are adjusted one after another, thresholds included. If one of them throws, the loop
  // stops there, with the earlier slots already changed.
  for (std::unique_ptr<TParsedTokenList>* slot : FormulaSlots())
    ArrangeTokensInsertRange(slot->get(), cellRange, fmlaRow, fmlaCol, rowCount, colCount, sheetInfo);
}

void TConditionalFormatRuleDXF::ArrangeMoveRange(const TXlsCellRange& cellRange, int32_t fmlaRow, int32_t fmlaCol,
                                                 int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  for (std::unique_ptr<TParsedTokenList>* slot : FormulaSlots())
    ArrangeTokensMoveRange(slot->get(), cellRange, fmlaRow, fmlaCol, newRow, newCol, sheetInfo);
}

void TConditionalFormatRuleDXF::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  for (std::unique_ptr<TParsedTokenList>* slot : FormulaSlots())
    if (*slot && (*slot)->Count() > 0) TTokenManipulator::UpdateDeletedRanges(**slot, deletedRanges);
}

// Thresholds shift by the same offsets as Formula1 and Formula2, so all formulas of the rule stay
// in line with one another. Null and empty slots are skipped because the call needs a real list.
void TConditionalFormatRuleDXF::ArrangeRelativeRefs(int32_t rowOffset, int32_t colOffset) {
  for (std::unique_ptr<TParsedTokenList>* slot : FormulaSlots())
    if (*slot && (*slot)->Count() > 0) TTokenManipulator::ArrangeRelativeRefs(**slot, rowOffset, colOffset, 2);
}

// ---- copies

std::unique_ptr<TConditionalFormatRuleDXF> TConditionalFormatRuleDXF::Clone(TSheetInfo* sheetInfo) {
  std::unique_ptr<TConditionalFormatRuleDXF> copy = MemberwiseClone();
  // A null sheetInfo means a copy within the same workbook: no function cache is used, sheet
  // references are not adapted and DxfId is kept.
  const bool otherWorkbook = sheetInfo && sheetInfo->DiffWorkbook();
  TFunctionCache* cache =
      otherWorkbook && sheetInfo->DestGlobals ? sheetInfo->DestGlobals->FunctionCache.get() : nullptr;
  if (DataBarDef) copy->DataBarDef = DataBarDef->Clone(sheetInfo);
  if (IconSetDef) copy->IconSetDef = IconSetDef->Clone(sheetInfo);
  if (ColorScaleDef) copy->ColorScaleDef = ColorScaleDef->Clone(sheetInfo);
  copy->Formula1 = CloneTokens(Formula1.get(), otherWorkbook, cache);
  copy->Formula2 = CloneTokens(Formula2.get(), otherWorkbook, cache);
  if (sheetInfo) {
    // Only the two formulas of the copy are adapted here. The definitions were already given
    // sheetInfo in their own Clone, so their threshold formulas are not part of this loop.
    for (auto* formula : {copy->Formula1.get(), copy->Formula2.get()})
      if (formula) TTokenManipulator::ArrangeInsertSheets(*formula, *sheetInfo);
    // DxfId is an index into one workbook's list and means nothing in another, so the copy takes
    // the index that CopyDXF gives for its destination.
    copy->DxfId = sheetInfo->CopyDXF(DxfId);
  }
  Id.clear();
  return copy;
}

// Leaves this rule untouched and keeps id, priority and DxfId, so the copy is meant for the same
// workbook. Formulas and definitions are cloned deeply; the two rules can then be adjusted
// independently.
std::unique_ptr<TConditionalFormatRuleDXF> TConditionalFormatRuleDXF::Duplicate() const {
  std::unique_ptr<TConditionalFormatRuleDXF> copy = MemberwiseClone();
  if (DataBarDef) copy->DataBarDef = DataBarDef->Clone(nullptr);
  if (IconSetDef) copy->IconSetDef = IconSetDef->Clone(nullptr);
  if (ColorScaleDef) copy->ColorScaleDef = ColorScaleDef->Clone(nullptr);
  copy->Formula1 = CloneTokens(Formula1.get(), false, nullptr);
  copy->Formula2 = CloneTokens(Formula2.get(), false, nullptr);
  // Threshold caches survive a copy of the same workbook's rule.
  return copy;
}

// ---- the public model

namespace {

// The public rule as its own class; a rule whose class does not match its kind is refused.
template <class T>
const T& As(const IConditionalFormatRule& rule) {
  // The kind a rule reports does not prove its class, so the cast is checked. The dereference
  // below relies on ThrowException not returning.
  const auto* typed = dynamic_cast<const T*>(&rule);
  if (!typed) XlsMessages::ThrowException(XlsErr{33});
  return *typed;
}

int32_t StandardDxf(const IConditionalFormatRule& rule, TWorkbookGlobals& globals) {
  // A rule without a format definition gives -1, the index that FormatDefault and HasNumericBlock
  // read as no format. Otherwise the format is entered in the workbook's list, so this call
  // changes globals.
  const TConditionalFormatDefStandard* def = As<TConditionalFormatStandardDefRule>(rule).Get_FormatDef();
  return def ? TConditionalFormatRuleDXF::GetFormatDXF(*def, globals) : -1;
}

} // namespace

// Formulas are parsed with anchor row 0 and column 0, the position ToPublicRule writes them for,
// so relative references survive the round trip. The id starts empty. Graded kinds return straight
// from the switch with DxfId -1, because their look comes from the definition; the other kinds go
// on to receive a differential format at the end.
std::unique_ptr<TConditionalFormatRuleDXF> TConditionalFormatRuleDXF::FromPublicRule(const IConditionalFormatRule& rule,
                                                                                     TExcelFile* context,
                                                                                     TWorkbookGlobals& globals) {
  using K = TConditionalFormatKind;
  const int32_t priority = rule.Get_Priority();
  const bool stop = rule.Get_StopIfTrue();
  const K kind = rule.Get_Kind();
  std::unique_ptr<TConditionalFormatRuleDXF> result;
  switch (kind) {
  case K::Expression: {
    const auto& r = As<TConditionalExpressionRule>(rule);
    result = CreateFormula(kind, u"", -1, priority, stop, context, r.Get_Formula(), u"", 0, 0, false);
    break;
  }
  case K::CellIs: {
    const auto& r = As<TConditionalCellIsRule>(rule);
    result = CreateCellIs(u"", -1, priority, stop, context, r.Get_ConditionType(), r.Get_Formula1(),
                          r.Get_Formula2(), 0, 0, false);
    break;
  }
  case K::ColorScale: {
    const auto& r = As<TConditionalColorScaleRule>(rule);
    // A public rule without a definition still gives a valid rule with a null slot, and
    // ToPublicRule skips the definition in that case.
    auto def = r.Get_FormatDef() ? TConditionalFormatDefColorScaleDXF::FromPublicColorScale(context, r.Get_FormatDef())
                                 : nullptr;
    return CreateColorScale(u"", -1, priority, stop, context, r.Get_Formula(), std::move(def), 0, 0, false);
  }
  case K::DataBar: {
    const auto& r = As<TConditionalDataBarRule>(rule);
    auto def =
        r.Get_FormatDef() ? TConditionalFormatDefDataBarDXF::FromPublicDataBar(context, r.Get_FormatDef()) : nullptr;
    return CreateDataBar(u"", -1, priority, stop, context, r.Get_Formula(), std::move(def), 0, 0, false);
  }
  case K::IconSet: {
    const auto& r = As<TConditionalIconSetRule>(rule);
    auto def =
        r.Get_FormatDef() ? TConditionalFormatDefIconSetDXF::FromPublicIconSet(context, r.Get_FormatDef()) : nullptr;
    return CreateIconSet(u"", -1, priority, stop, context, r.Get_Formula(), std::move(def), 0, 0, false);
  }
  case K::TopN: {
    const auto& r = As<TConditionalTopNRule>(rule);
    result = CreateTopN(u"", -1, priority, stop, r.Get_Rank(), r.Get_IsBottom(), r.Get_IsPercent());
    break;
  }
  case K::UniqueValues:
  case K::DuplicateValues:
  case K::ContainsBlanks:
  case K::NotContainsBlanks:
  case K::ContainsErrors:
  case K::NotContainsErrors:
    // Nothing is read from these rules besides the common fields, so the cast serves only as a
    // check: an object of the wrong class is refused before a rule is built.
    As<TConditionalFormatStandardDefRule>(rule);
    result = std::make_unique<TConditionalFormatRuleDXF>(kind, u"", -1, priority, stop);
    break;
  case K::ContainsText:
  case K::NotContainsText:
  case K::BeginsWith:
  case K::EndsWith: {
    const std::u16string& text = As<TConditionalBaseTextRule>(rule).Get_Text();
    // The first character decides: "=A1" is parsed as a formula, while "abc" and the empty text
    // are stored as string constants.
    result = CreateText(kind, u"", -1, priority, stop, context, text, 0, 0, false, !StringIsFormula(text));
    break;
  }
  case K::TimePeriod:
    result = CreateTimePeriod(u"", -1, priority, stop, As<TConditionalTimePeriodRule>(rule).Get_TimePeriod());
    break;
  case K::AboveAverage: {
    const auto& r = As<TConditionalAboveAverageRule>(rule);
    result = CreateAboveAverage(u"", -1, priority, stop, r.Get_IsBelowAverage(), r.Get_IncludeAverage(),
                                r.Get_StdDev());
    break;
  }
  // An unknown kind throws, so result is set whenever control gets past the switch.
  default: XlsMessages::ThrowException(XlsErr{33});
  }
  // The differential format joins the workbook only once the rule was built.
  result->DxfId = StandardDxf(rule, globals);
  return result;
}

// The counterpart of FromPublicRule. Kinds with a differential format collect in standard and have
// it filled in after the switch; graded kinds return early, since FormatDefault can only fill a
// standard definition.
IConditionalFormatRulePtr TConditionalFormatRuleDXF::ToPublicRule(const TWorkbookGlobals& globals) const {
  using K = TConditionalFormatKind;
  const IFormulaGlobals* g = &globals;
  std::shared_ptr<TConditionalFormatStandardDefRule> standard;
  switch (Kind) {
  case K::Expression:
    standard = TConditionalExpressionRule_Create(Priority, StopIfTrue, Formula1Text(g, 0, 0, false));
    break;
  case K::CellIs:
    standard = TConditionalCellIsRule_Create(Priority, StopIfTrue, ConditionType, Formula1Text(g, 0, 0, false),
                                             Formula2Text(g, 0, 0, false));
    break;
  case K::ColorScale: {
    auto rule = TConditionalColorScaleRule_Create(Priority, Formula1Text(g, 0, 0, false));
    // The create functions of the graded rules take no stop flag, so it is set separately; without
    // this line the public rule would lose it.
    rule->Set_StopIfTrue(StopIfTrue);
    if (ColorScaleDef) ColorScaleDef->ToPublicColorScale(&globals, rule);
    return rule;
  }
  case K::DataBar: {
    auto rule = TConditionalDataBarRule_Create(Priority, Formula1Text(g, 0, 0, false));
    rule->Set_StopIfTrue(StopIfTrue);
    if (DataBarDef) DataBarDef->ToPublicDataBar(&globals, rule);
    return rule;
  }
  case K::IconSet: {
    auto rule = TConditionalIconSetRule_Create(Priority, Formula1Text(g, 0, 0, false));
    rule->Set_StopIfTrue(StopIfTrue);
    if (IconSetDef) IconSetDef->ToPublicIconSet(&globals, rule);
    return rule;
  }
  case K::TopN: standard = TConditionalTopNRule_Create(Priority, StopIfTrue, Rank, IsBottom, IsPercent); break;
  case K::UniqueValues: standard = TConditionalUniqueValuesRule_Create(Priority, StopIfTrue); break;
  case K::DuplicateValues: standard = TConditionalDuplicateValuesRule_Create(Priority, StopIfTrue); break;
  case K::ContainsText:
    // Text rules use Formula1TextOrString, not Formula1Text, so that a constant reaches the public
    // rule as plain text and is read as a literal again on the way back.
    standard = TConditionalContainsTextRule_Create(Priority, StopIfTrue, Formula1TextOrString(g, 0, 0, false));
    break;
  case K::NotContainsText:
    standard = TConditionalNotContainsTextRule_Create(Priority, StopIfTrue, Formula1TextOrString(g, 0, 0, false));
    break;
  case K::BeginsWith:
    standard = TConditionalBeginsWithTextRule_Create(Priority, StopIfTrue, Formula1TextOrString(g, 0, 0, false));
    break;
  case K::EndsWith:
    standard = TConditionalEndsWithTextRule_Create(Priority, StopIfTrue, Formula1TextOrString(g, 0, 0, false));
    break;
  case K::ContainsBlanks: standard = TConditionalContainsBlanksRule_Create(Priority, StopIfTrue); break;
  case K::NotContainsBlanks: standard = TConditionalNotContainsBlanksRule_Create(Priority, StopIfTrue); break;
  case K::ContainsErrors: standard = TConditionalContainsErrorsRule_Create(Priority, StopIfTrue); break;
  case K::NotContainsErrors: standard = TConditionalNotContainsErrorsRule_Create(Priority, StopIfTrue); break;
  case K::TimePeriod: standard = TConditionalTimePeriodRule_Create(Priority, StopIfTrue, TimePeriod); break;
  case K::AboveAverage:
    standard =
        TConditionalAboveAverageRule_Create(Priority, StopIfTrue, IsBelowAverage, IncludeAverage, StdDev);
    break;
  default: XlsMessages::ThrowException(XlsErr{33});
  }
  FormatDefault(globals, *standard);
  return standard;
}

// Fills the public definition from the differential format at DxfId. Parts that the format does
// not apply are left as the new public rule had them, apart from the fill, which is copied
// whatever its flag says.
void TConditionalFormatRuleDXF::FormatDefault(const TWorkbookGlobals& globals,
                                              IConditionalFormatStandardDefRule& publicRule) const {
  TConditionalFormatDefStandard* def = publicRule.Get_FormatDef();
  // An index the workbook does not hold (files carry any) gives the empty format.
  if (DxfId < 0 || !def || !globals.DXFList || DxfId >= globals.DXFList->Get_Count()) return;
  const TDXFRecord& dxf = *globals.DXFList->Get_Item(DxfId);
  const TVevApplyFont& af = dxf.ApplyFont;
  const auto style = static_cast<uint16_t>(af.StyleMask);
  // The font is copied only when at least one of its parts applies. All four parts come over
  // together, and the flags below tell which of them count.
  if (!dxf.Font.IsNull() && af.HasValue() && (af.ApplySize || af.ApplyColor || style != 0 || af.ApplyUnderline)) {
    def->Font.Size20 = dxf.Font.Size20;
    def->Font.Color = dxf.Font.Color;
    def->Font.Style = dxf.Font.Style;
    def->Font.Underline = dxf.Font.Underline;
    def->ApplyFont.Size20 = af.ApplySize;
    def->ApplyFont.Color = af.ApplyColor;
    // The public flags group bits of the mask: 0x03 is bold and italic, 0x04 strikeout, 0x18 sub-
    // and superscript. A mask of 0x05 sets the first two flags. Since one flag stands for two
    // bits, GetApplyFontStyle turns them back into 0x03 | 0x04 = 0x07, not 0x05.
    def->ApplyFont.StyleBoldAndItalic = (style & 0x03) != 0;
    def->ApplyFont.StyleStrikeout = (style & 0x04) != 0;
    def->ApplyFont.StyleSubSuperscript = (style & 0x18) != 0;
    def->ApplyFont.Underline = af.ApplyUnderline;
  }
  def->ApplyNumberFormat = dxf.NumFormat != nullptr;
  if (dxf.NumFormat) def->NumberFormat = dxf.NumFormat->Format;
  def->ApplyFill = dxf.ApplyFill;
  def->Fill = dxf.Fill;
  const TVevApplyBorders& ab = dxf.ApplyBorders;
  // Only the four outer sides travel to the public definition. One applied side is enough to copy
  // all four, with the flags marking which are meant.
  if (!dxf.Borders.IsNull() && ab.HasValue() && (ab.ApplyLeft || ab.ApplyTop || ab.ApplyRight || ab.ApplyBottom)) {
    def->ApplyBorders.Left = ab.ApplyLeft;
    def->ApplyBorders.Top = ab.ApplyTop;
    def->ApplyBorders.Right = ab.ApplyRight;
    def->ApplyBorders.Bottom = ab.ApplyBottom;
    def->Borders.Left = dxf.Borders.Left;
    def->Borders.Top = dxf.Borders.Top;
    def->Borders.Right = dxf.Borders.Right;
    def->Borders.Bottom = dxf.Borders.Bottom;
  }
}

// The reverse of the bit tests in FormatDefault; the masks in both places must stay the same. Bold
// and italic together with sub- and superscript give 0x03 | 0x18 = 0x1B.
int32_t TConditionalFormatRuleDXF::GetApplyFontStyle(bool boldAndItalic, bool strikeout, bool subSuperscript) {
  return (boldAndItalic ? 0x03 : 0) | (strikeout ? 0x04 : 0) | (subSuperscript ? 0x18 : 0);
}

// Builds a differential format from the public definition and returns its index in the workbook's
// list. The workbook must have its DXFList, and its Formats too when a number format applies.
int32_t TConditionalFormatRuleDXF::GetFormatDXF(const TConditionalFormatDefStandard& def, TWorkbookGlobals& globals) {
  auto dxf = std::make_unique<TDXFRecord>();
  if (def.HasFontBlock()) {
    dxf->EnsureFont();
    // Only size, colour, style and underline come from the definition. The font name is a fixed
    // "." that FormatDefault does not read back.
    dxf->Font = TVevFont::Create(u".", def.Font.Size20, def.Font.Color, def.Font.Style, def.Font.Underline, 0, 0,
                                 TFontScheme::None);
    dxf->ApplyFont = TVevApplyFont::Create();
    dxf->ApplyFont.ApplySize = def.ApplyFont.Size20;
    dxf->ApplyFont.ApplyColor = def.ApplyFont.Color;
    dxf->ApplyFont.StyleMask = static_cast<TVevFontStyles>(GetApplyFontStyle(
        def.ApplyFont.StyleBoldAndItalic, def.ApplyFont.StyleStrikeout, def.ApplyFont.StyleSubSuperscript));
    dxf->ApplyFont.ApplyUnderline = def.ApplyFont.Underline;
  }
  // An applied but empty number format is ignored, so no empty entry joins the workbook's formats.
  // Otherwise the format is added there first, because the record needs its index along with the
  // text.
  if (def.ApplyNumberFormat && !def.NumberFormat.empty())
    dxf->SetFormat(globals.Formats->AddFormat(def.NumberFormat), def.NumberFormat);
  dxf->ApplyFill = def.ApplyFill;
  dxf->Fill = def.Fill;
  if (def.HasBorderBlock()) {
    dxf->EnsureAllBorders();
    dxf->ApplyBorders = TVevApplyBorders::Create();
    dxf->ApplyBorders.ApplyLeft = def.ApplyBorders.Left;
    dxf->ApplyBorders.ApplyTop = def.ApplyBorders.Top;
    dxf->ApplyBorders.ApplyRight = def.ApplyBorders.Right;
    dxf->ApplyBorders.ApplyBottom = def.ApplyBorders.Bottom;
    dxf->Borders.Left = def.Borders.Left;
    dxf->Borders.Top = def.Borders.Top;
    dxf->Borders.Right = def.Borders.Right;
    dxf->Borders.Bottom = def.Borders.Bottom;
  }
  bool existed = false;
  // The list looks for an equal format before adding, so rules with the same look can share one
  // index. Whether it was already there makes no difference to the caller, which is why existed is
  // not used.
  return globals.DXFList->AddIfNotExists(dxf, existed);
}

} // namespace sarvex
