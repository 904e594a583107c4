/*
 * Implements copying, equality, validation and shared construction for the conditional format
 * rules. Clone runs a class's own protected copy constructor, and the chain ends in the base one,
 * which duplicates the definition. Equals works the same way: a class casts the other object to
 * its own type, lets its parent compare the inherited fields, then compares its own. The factories
 * only forward to the constructors, so bad values surface later, when
 * TConditionalFormat::CheckIsValid walks the ranges and asks each rule for its own check.
 */
#include "sarvex/condfmt/ConditionalFormat.h"

#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevStringComparer.h"

namespace sarvex {

namespace {

// Formulas are compared as text, not as parsed expressions: "SUM(A1)" equals "sum(a1)", but
// formulas that merely give the same result are different. String literals inside a formula also
// lose their case here, so ="x" equals ="X".
bool SameFormula(std::u16string_view a, std::u16string_view b) {
  return StringComparer::InvariantCultureIgnoreCase()->EqualsText(a, b);
}

// Gives null both for a null argument and for an object of another class, which is why the Equals
// methods test the result before reading any field. An object of a class derived from T passes the
// cast.
template <class T>
const T* As(const TSarvexObject* other) {
  return dynamic_cast<const T*>(other);
}

} // namespace

// The definition is held by unique_ptr, so a defaulted copy constructor would not compile here;
// the definition is cloned by hand, and a rule without one gives a copy without one. The derived
// classes default their copy constructors and depend on this one for the deep copy.
TConditionalFormatRule::TConditionalFormatRule(const TConditionalFormatRule& other)
    : TRefCountObject(other), FKind(other.FKind), FPriority(other.FPriority), FStopIfTrue(other.FStopIfTrue),
      FDefinition(other.FDefinition ? other.FDefinition->Clone() : nullptr) {}

// Uses new because the copy constructor is protected, and make_shared could not reach it. A
// derived class has to override this, otherwise its clone would be cut down to the parent's
// fields.
IConditionalFormatRulePtr TConditionalFormatRule::Clone() const {
  return std::shared_ptr<TConditionalFormatRule>(new TConditionalFormatRule(*this));
}

// The priority is tested before the definition, so a rule with both wrong reports BadPriority.
// Fields added by derived classes, such as a rank, a text or a formula, are not looked at here.
CondFmtError TConditionalFormatRule::CheckIsValid() const {
  if (FPriority < 1) return CondFmtError::BadPriority;
  return FDefinition ? FDefinition->CheckIsValid() : CondFmtError::NoError;
}

// The definition is left out on purpose of this comparison; derived classes add DefinitionEquals
// themselves. Comparing FKind matters for classes that share one Equals, since nothing else there
// would separate a unique-values rule from a duplicate-values rule.
bool TConditionalFormatRule::Equals(const TSarvexObject* other) const {
  const auto* o = As<TConditionalFormatRule>(other);
  return o && FKind == o->FKind && FPriority == o->FPriority && FStopIfTrue == o->FStopIfTrue;
}

// Sits in the base because FDefinition is private, so derived classes cannot reach the pointer of
// either rule directly.
bool TConditionalFormatRule::DefinitionEquals(const TConditionalFormatRule& other) const {
  return EqualsObj(FDefinition.get(), other.FDefinition.get());
}

IConditionalFormatRulePtr TConditionalFormatStandardDefRule::Clone() const {
  return std::shared_ptr<TConditionalFormatStandardDefRule>(new TConditionalFormatStandardDefRule(*this));
}

// Also serves the rules that have only a kind, which do not override it. The null test on o must
// come first, because o is dereferenced for the last comparison.
bool TConditionalFormatStandardDefRule::Equals(const TSarvexObject* other) const {
  const auto* o = As<TConditionalFormatStandardDefRule>(other);
  return o && TConditionalFormatRule::Equals(other) && DefinitionEquals(*o);
}

IConditionalFormatRulePtr TConditionalExpressionRule::Clone() const {
  return std::shared_ptr<TConditionalExpressionRule>(new TConditionalExpressionRule(*this));
}

// The parent call covers kind, priority, stop flag and definition, leaving only the formula to
// compare.
bool TConditionalExpressionRule::Equals(const TSarvexObject* other) const {
  const auto* o = As<TConditionalExpressionRule>(other);
  return o && TConditionalFormatStandardDefRule::Equals(other) && SameFormula(FFormula, o->FFormula);
}

IConditionalFormatRulePtr TConditionalCellIsRule::Clone() const {
  return std::shared_ptr<TConditionalCellIsRule>(new TConditionalCellIsRule(*this));
}

// The second formula is compared whatever the condition type. Two GreaterThan rules with the same
// first formula are therefore unequal when one of them still carries a different second formula.
bool TConditionalCellIsRule::Equals(const TSarvexObject* other) const {
  const auto* o = As<TConditionalCellIsRule>(other);
  return o && TConditionalFormatStandardDefRule::Equals(other) && FConditionType == o->FConditionType &&
         SameFormula(FFormula1, o->FFormula1) && SameFormula(FFormula2, o->FFormula2);
}

IConditionalFormatRulePtr TConditionalTopNRule::Clone() const {
  return std::shared_ptr<TConditionalTopNRule>(new TConditionalTopNRule(*this));
}

// All three settings count: rank 10 as a percentage differs from rank 10 as a number of items.
bool TConditionalTopNRule::Equals(const TSarvexObject* other) const {
  const auto* o = As<TConditionalTopNRule>(other);
  return o && TConditionalFormatStandardDefRule::Equals(other) && FRank == o->FRank && FIsBottom == o->FIsBottom &&
         FIsPercent == o->FIsPercent;
}

IConditionalFormatRulePtr TConditionalBaseTextRule::Clone() const {
  return std::shared_ptr<TConditionalBaseTextRule>(new TConditionalBaseTextRule(*this));
}

// Uses plain string equality, so "Total" and "total" differ, unlike formulas. A begins-with and an
// ends-with rule with the same text are told apart by the kind compared in the base.
bool TConditionalBaseTextRule::Equals(const TSarvexObject* other) const {
  const auto* o = As<TConditionalBaseTextRule>(other);
  return o && TConditionalFormatStandardDefRule::Equals(other) && FText == o->FText;
}

IConditionalFormatRulePtr TConditionalTimePeriodRule::Clone() const {
  return std::shared_ptr<TConditionalTimePeriodRule>(new TConditionalTimePeriodRule(*this));
}

bool TConditionalTimePeriodRule::Equals(const TSarvexObject* other) const {
  const auto* o = As<TConditionalTimePeriodRule>(other);
  return o && TConditionalFormatStandardDefRule::Equals(other) && FTimePeriod == o->FTimePeriod;
}

IConditionalFormatRulePtr TConditionalAboveAverageRule::Clone() const {
  return std::shared_ptr<TConditionalAboveAverageRule>(new TConditionalAboveAverageRule(*this));
}

// The settings are compared one by one as stored, with no attempt to recognise different
// combinations that would match the same cells.
bool TConditionalAboveAverageRule::Equals(const TSarvexObject* other) const {
  const auto* o = As<TConditionalAboveAverageRule>(other);
  return o && TConditionalFormatStandardDefRule::Equals(other) && FIsBelowAverage == o->FIsBelowAverage &&
         FIncludeAverage == o->FIncludeAverage && FStdDev == o->FStdDev;
}

IConditionalFormatRulePtr TConditionalFormatValuesRule::Clone() const {
  return std::shared_ptr<TConditionalFormatValuesRule>(new TConditionalFormatValuesRule(*this));
}

// Calls the root Equals directly, as this class does not descend from the standard-definition
// rule, and so has to add the definition comparison itself.
bool TConditionalFormatValuesRule::Equals(const TSarvexObject* other) const {
  const auto* o = As<TConditionalFormatValuesRule>(other);
  return o && TConditionalFormatRule::Equals(other) && SameFormula(FFormula, o->FFormula) && DefinitionEquals(*o);
}

// Like the other factories, this checks nothing: a priority of 0 still yields a rule, and
// CheckIsValid then answers BadPriority. The by-value string is moved on, so a caller passing a
// temporary pays for no extra copy.
std::shared_ptr<TConditionalExpressionRule> TConditionalExpressionRule_Create(int32_t priority, bool stopIfTrue,
                                                                              std::u16string formula) {
  return std::make_shared<TConditionalExpressionRule>(priority, stopIfTrue, std::move(formula));
}

// Both formulas are required arguments, even for comparisons with a single operand.
std::shared_ptr<TConditionalCellIsRule> TConditionalCellIsRule_Create(int32_t priority, bool stopIfTrue,
                                                                      TConditionType conditionType,
                                                                      std::u16string formula1,
                                                                      std::u16string formula2) {
  return std::make_shared<TConditionalCellIsRule>(priority, stopIfTrue, conditionType, std::move(formula1),
                                                  std::move(formula2));
}

// There is no stopIfTrue argument for the graded rules; their constructor sets the flag to false.
std::shared_ptr<TConditionalColorScaleRule> TConditionalColorScaleRule_Create(int32_t priority,
                                                                              std::u16string formula) {
  return std::make_shared<TConditionalColorScaleRule>(priority, std::move(formula));
}

std::shared_ptr<TConditionalDataBarRule> TConditionalDataBarRule_Create(int32_t priority, std::u16string formula) {
  return std::make_shared<TConditionalDataBarRule>(priority, std::move(formula));
}

std::shared_ptr<TConditionalIconSetRule> TConditionalIconSetRule_Create(int32_t priority, std::u16string formula) {
  return std::make_shared<TConditionalIconSetRule>(priority, std::move(formula));
}

std::shared_ptr<TConditionalTopNRule> TConditionalTopNRule_Create(int32_t priority, bool stopIfTrue, int32_t rank,
                                                                  bool isBottom, bool isPercent) {
  return std::make_shared<TConditionalTopNRule>(priority, stopIfTrue, rank, isBottom, isPercent);
}

std::shared_ptr<TConditionalUniqueValuesRule> TConditionalUniqueValuesRule_Create(int32_t priority, bool stopIfTrue) {
  return std::make_shared<TConditionalUniqueValuesRule>(priority, stopIfTrue);
}

std::shared_ptr<TConditionalDuplicateValuesRule> TConditionalDuplicateValuesRule_Create(int32_t priority,
                                                                                        bool stopIfTrue) {
  return std::make_shared<TConditionalDuplicateValuesRule>(priority, stopIfTrue);
}

std::shared_ptr<TConditionalContainsTextRule> TConditionalContainsTextRule_Create(int32_t priority, bool stopIfTrue,
                                                                                  std::u16string text) {
  return std::make_shared<TConditionalContainsTextRule>(priority, stopIfTrue, std::move(text));
}

std::shared_ptr<TConditionalNotContainsTextRule> TConditionalNotContainsTextRule_Create(int32_t priority,
                                                                                        bool stopIfTrue,
                                                                                        std::u16string text) {
  return std::make_shared<TConditionalNotContainsTextRule>(priority, stopIfTrue, std::move(text));
}

std::shared_ptr<TConditionalBeginsWithTextRule> TConditionalBeginsWithTextRule_Create(int32_t priority,
                                                                                      bool stopIfTrue,
                                                                                      std::u16string text) {
  return std::make_shared<TConditionalBeginsWithTextRule>(priority, stopIfTrue, std::move(text));
}

std::shared_ptr<TConditionalEndsWithTextRule> TConditionalEndsWithTextRule_Create(int32_t priority, bool stopIfTrue,
                                                                                  std::u16string text) {
  return std::make_shared<TConditionalEndsWithTextRule>(priority, stopIfTrue, std::move(text));
}

std::shared_ptr<TConditionalContainsBlanksRule> TConditionalContainsBlanksRule_Create(int32_t priority,
                                                                                      bool stopIfTrue) {
  return std::make_shared<TConditionalContainsBlanksRule>(priority, stopIfTrue);
}

std::shared_ptr<TConditionalNotContainsBlanksRule> TConditionalNotContainsBlanksRule_Create(int32_t priority,
                                                                                            bool stopIfTrue) {
  return std::make_shared<TConditionalNotContainsBlanksRule>(priority, stopIfTrue);
}

std::shared_ptr<TConditionalContainsErrorsRule> TConditionalContainsErrorsRule_Create(int32_t priority,
                                                                                      bool stopIfTrue) {
  return std::make_shared<TConditionalContainsErrorsRule>(priority, stopIfTrue);
}

std::shared_ptr<TConditionalNotContainsErrorsRule> TConditionalNotContainsErrorsRule_Create(int32_t priority,
                                                                                            bool stopIfTrue) {
  return std::make_shared<TConditionalNotContainsErrorsRule>(priority, stopIfTrue);
}

std::shared_ptr<TConditionalTimePeriodRule> TConditionalTimePeriodRule_Create(int32_t priority, bool stopIfTrue,
                                                                              TTimePeriod timePeriod) {
  return std::make_shared<TConditionalTimePeriodRule>(priority, stopIfTrue, timePeriod);
}

// The two bools are adjacent and the compiler will not notice a swap: (1, false, true, false, 0)
// asks for values below the average, without those equal to it.
std::shared_ptr<TConditionalAboveAverageRule> TConditionalAboveAverageRule_Create(int32_t priority, bool stopIfTrue,
                                                                                  bool isBelowAverage,
                                                                                  bool includeAverage,
                                                                                  int32_t stdDev) {
  return std::make_shared<TConditionalAboveAverageRule>(priority, stopIfTrue, isBelowAverage, includeAverage, stdDev);
}

// Missing ranges are reported before missing rules, and every range is checked before the first
// rule. Overlapping ranges and rules with equal priorities are not examined.
CondFmtError TConditionalFormat::CheckIsValid() const {
  if (Ranges.empty()) return CondFmtError::NoRanges;
  if (Rules.empty()) return CondFmtError::NoRules;
  const int32_t maxRow = TVevConsts::Get_MaxRowCount();
  const int32_t maxCol = TVevConsts::Get_MaxColCount();
  for (const TXlsCellRange& r : Ranges) {
    // Rows are checked before columns, and both limits are inclusive. Top >= 1, Bottom <= maxRow
    // and Top <= Bottom together also keep Top within the maximum and Bottom above 0, so no
    // further tests are needed. For example, Top 5 with Bottom 3 gives TopAfterBottom, while Top 5
    // with Bottom 5 is a valid single row.
    if (r.Top < 1) return CondFmtError::TopTooSmall;
    if (r.Bottom > maxRow) return CondFmtError::BottomTooBig;
    if (r.Top > r.Bottom) return CondFmtError::TopAfterBottom;
    if (r.Left < 1) return CondFmtError::LeftTooSmall;
    if (r.Right > maxCol) return CondFmtError::RightTooBig;
    if (r.Left > r.Right) return CondFmtError::LeftAfterRight;
  }
  for (const IConditionalFormatRulePtr& rule : Rules) {
    // Has to precede the call below, which dereferences the pointer.
    if (!rule) return CondFmtError::NoRules;
    const CondFmtError e = rule->CheckIsValid();
    if (e != CondFmtError::NoError) return e;
  }
  return CondFmtError::NoError;
}

} // namespace sarvex
