/*
 * Holds the rule data and leaves evaluation to others. The class tree splits by definition: rules
 * that format matching cells own a standard definition, graded rules own one specific to their
 * kind, and the root holds the pointer for both. Constructors choose the definition and no setter
 * replaces it, which the typed Get_FormatDef accessors depend on. Setters store values unchecked,
 * so the usual order is to build, edit, then call CheckIsValid on the whole format. An independent
 * copy of a rule comes from Clone, since copying a shared pointer or a TConditionalFormat leaves
 * both sides on the same rule.
 */
#pragma once
// The public conditional formats of a sheet: TConditionalFormat (ranges, rules and the pivot
// flag) and one rule class per rule kind. Callers build and read these through the workbook API;
// the sheet keeps its own stored form and converts on the way in and out, so a caller may change
// or drop its objects afterwards. Rules are shared by reference (std::shared_ptr); the I-names
// are the interfaces callers hold them by.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/condfmt/ConditionalFormatDef.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsCellRange.h"

namespace sarvex {

// The rule kinds, in the order of the XLSX rule types.
enum class TConditionalFormatKind : int32_t {
  Expression = 0,
  CellIs = 1,
  ColorScale = 2,
  DataBar = 3,
  IconSet = 4,
  // Bottom rules use this kind too; TConditionalTopNRule::Get_IsBottom tells the two apart.
  TopN = 5,
  UniqueValues = 6,
  DuplicateValues = 7,
  ContainsText = 8,
  NotContainsText = 9,
  BeginsWith = 10,
  EndsWith = 11,
  ContainsBlanks = 12,
  NotContainsBlanks = 13,
  ContainsErrors = 14,
  NotContainsErrors = 15,
  TimePeriod = 16,
  // Covers below-average rules as well, through TConditionalAboveAverageRule::Get_IsBelowAverage.
  AboveAverage = 17,
};

// The comparison of a cell-is rule, numbered as in the binary conditional-format records.
enum class TConditionType : int32_t {
  NoComparison = 0,
  // The two range comparisons are the ones that need a second formula.
  Between = 1,
  NotBetween = 2,
  Equal = 3,
  NotEqual = 4,
  GreaterThan = 5,
  LessThan = 6,
  GreaterThanOrEqual = 7,
  LessThanOrEqual = 8,
};

// The order differs from that of the template ids in TCondFmtTemplate, so adding a constant does
// not convert one to the other: Today, Yesterday and Tomorrow are 0, 1 and 2 here, but 15, 17 and
// 16 there. The conversion belongs to TCondFmtTemplates::CalcTemplateForPeriod.
enum class TTimePeriod : int32_t {
  Today = 0,
  Yesterday = 1,
  Tomorrow = 2,
  Last7Days = 3,
  ThisMonth = 4,
  LastMonth = 5,
  NextMonth = 6,
  ThisWeek = 7,
  LastWeek = 8,
  NextWeek = 9,
};

// Declared ahead so that the aliases below can name the classes before they are defined. Each
// I-name is the very same type as its class, not a separate abstract one, so no conversion is
// involved between them.
class TConditionalFormatRule;
class TConditionalFormatStandardDefRule;
class TConditionalExpressionRule;
class TConditionalCellIsRule;
class TConditionalTopNRule;
class TConditionalUniqueValuesRule;
class TConditionalDuplicateValuesRule;
class TConditionalBaseTextRule;
class TConditionalContainsTextRule;
class TConditionalNotContainsTextRule;
class TConditionalBeginsWithTextRule;
class TConditionalEndsWithTextRule;
class TConditionalContainsBlanksRule;
class TConditionalNotContainsBlanksRule;
class TConditionalContainsErrorsRule;
class TConditionalNotContainsErrorsRule;
class TConditionalTimePeriodRule;
class TConditionalAboveAverageRule;
class TConditionalFormatValuesRule;
class TConditionalColorScaleRule;
class TConditionalDataBarRule;
class TConditionalIconSetRule;

using IConditionalFormatRule = TConditionalFormatRule;
using IConditionalFormatStandardDefRule = TConditionalFormatStandardDefRule;
using IConditionalExpressionRule = TConditionalExpressionRule;
using IConditionalCellIsRule = TConditionalCellIsRule;
using IConditionalTopNRule = TConditionalTopNRule;
using IConditionalUniqueValuesRule = TConditionalUniqueValuesRule;
using IConditionalDuplicateValuesRule = TConditionalDuplicateValuesRule;
using IConditionalBaseTextRule = TConditionalBaseTextRule;
using IConditionalContainsTextRule = TConditionalContainsTextRule;
using IConditionalNotContainsTextRule = TConditionalNotContainsTextRule;
using IConditionalBeginsWithTextRule = TConditionalBeginsWithTextRule;
using IConditionalEndsWithTextRule = TConditionalEndsWithTextRule;
using IConditionalContainsBlanksRule = TConditionalContainsBlanksRule;
using IConditionalNotContainsBlanksRule = TConditionalNotContainsBlanksRule;
using IConditionalContainsErrorsRule = TConditionalContainsErrorsRule;
using IConditionalNotContainsErrorsRule = TConditionalNotContainsErrorsRule;
using IConditionalTimePeriodRule = TConditionalTimePeriodRule;
using IConditionalAboveAverageRule = TConditionalAboveAverageRule;
using IConditionalFormatValuesRule = TConditionalFormatValuesRule;
using IConditionalColorScaleRule = TConditionalColorScaleRule;
using IConditionalDataBarRule = TConditionalDataBarRule;
using IConditionalIconSetRule = TConditionalIconSetRule;

using IConditionalFormatRulePtr = std::shared_ptr<TConditionalFormatRule>;

// Base of every rule. Equality compares fields down the class tree (formulas without regard to
// case, texts with it); the hash code stays the object's identity.
class TConditionalFormatRule : public TRefCountObject {
public:
  // Leaves the definition null, so Get_Definition returns null and CheckIsValid looks at the
  // priority alone.
  TConditionalFormatRule(TConditionalFormatKind kind, int32_t priority, bool stopIfTrue)
      : FKind(kind), FPriority(priority), FStopIfTrue(stopIfTrue) {}

  // A deep copy of the same class: the definition is copied, never shared.
  virtual IConditionalFormatRulePtr Clone() const;
  // BadPriority when Priority is below 1, else the definition's own check.
  virtual CondFmtError CheckIsValid() const;
  // Null or an object of an unrelated class is unequal. This level ignores the definition, so a
  // derived class that owns one must compare it in its override.
  bool Equals(const TSarvexObject* other) const override;

  TConditionalFormatKind Get_Kind() const { return FKind; }
  // Changes only the stored tag. The object keeps its class and its definition, so setting
  // ColorScale on an expression rule does not make it a colour scale. The new kind does take part
  // in Equals and is carried along by Clone.
  void Set_Kind(TConditionalFormatKind value) { FKind = value; }
  int32_t Get_Priority() const { return FPriority; }
  // Any value is stored, and one below 1 is only reported by CheckIsValid. Other rules are not
  // renumbered.
  void Set_Priority(int32_t value) { FPriority = value; }
  // When the rule applies, rules of lower precedence are not evaluated.
  bool Get_StopIfTrue() const { return FStopIfTrue; }
  void Set_StopIfTrue(bool value) { FStopIfTrue = value; }

  // The rule's definition whatever its class; null for rules without one.
  TConditionalFormatDef* Get_Definition() const { return FDefinition.get(); }

protected:
  // Takes ownership of the definition. Derived constructors come through here, so the definition's
  // class is fixed when the rule is built.
  TConditionalFormatRule(TConditionalFormatKind kind, int32_t priority, bool stopIfTrue,
                         std::unique_ptr<TConditionalFormatDef> definition)
      : FKind(kind), FPriority(priority), FStopIfTrue(stopIfTrue), FDefinition(std::move(definition)) {}
  // Protected so that outside code copies through Clone, which keeps the full class, instead of
  // slicing a derived rule into a base object.
  TConditionalFormatRule(const TConditionalFormatRule& other);
  // Deleting this also disables assignment between objects of the derived classes; to replace a
  // rule, swap the shared pointer.
  TConditionalFormatRule& operator=(const TConditionalFormatRule&) = delete;
  // Kept apart from Equals so that each branch of the tree decides for itself to include the
  // definition.
  bool DefinitionEquals(const TConditionalFormatRule& other) const;

private:
  TConditionalFormatKind FKind;
  int32_t FPriority;
  bool FStopIfTrue;
  // Owned by this rule alone. The pointer handed out by Get_Definition is valid only while the
  // rule lives, so a caller that keeps it must also keep the rule.
  std::unique_ptr<TConditionalFormatDef> FDefinition;
};

// A rule that applies a differential format to the cells it matches.
class TConditionalFormatStandardDefRule : public TConditionalFormatRule {
public:
  // Always creates a standard definition, so Get_FormatDef is not null on a newly built rule.
  // Nothing is shared between rules built this way.
  TConditionalFormatStandardDefRule(TConditionalFormatKind kind, int32_t priority, bool stopIfTrue)
      : TConditionalFormatRule(kind, priority, stopIfTrue, std::make_unique<TConditionalFormatDefStandard>()) {}

  IConditionalFormatRulePtr Clone() const override;
  // Inherited unchanged by the rules that have only a kind. A derived class that gains a field
  // needs its own override, or the field is ignored in comparisons.
  bool Equals(const TSarvexObject* other) const override;
  // Edited in place.
  TConditionalFormatDefStandard* Get_FormatDef() const {
    // The unchecked cast holds because the constructor creates exactly this definition class and
    // there is no way to replace it later. A new constructor that passed on another definition
    // class would break it.
    return static_cast<TConditionalFormatDefStandard*>(Get_Definition());
  }

protected:
  // The default is enough, as the base copy constructor does the cloning of the definition.
  TConditionalFormatStandardDefRule(const TConditionalFormatStandardDefRule&) = default;
};

// Matches cells by a free formula, held as text. Nothing is parsed here, so a malformed formula is
// accepted by the constructor, the setter and this rule's CheckIsValid alike.
class TConditionalExpressionRule : public TConditionalFormatStandardDefRule {
public:
  TConditionalExpressionRule(int32_t priority, bool stopIfTrue, std::u16string formula)
      : TConditionalFormatStandardDefRule(TConditionalFormatKind::Expression, priority, stopIfTrue),
        FFormula(std::move(formula)) {}

  IConditionalFormatRulePtr Clone() const override;
  bool Equals(const TSarvexObject* other) const override;
  const std::u16string& Get_Formula() const { return FFormula; }
  void Set_Formula(std::u16string value) { FFormula = std::move(value); }

protected:
  TConditionalExpressionRule(const TConditionalExpressionRule&) = default;

private:
  std::u16string FFormula;
};

// Compares the cell with one or two formulas, according to the condition type. As an example,
// Between with the formulas "1" and "10" describes a cell value from 1 to 10.
class TConditionalCellIsRule : public TConditionalFormatStandardDefRule {
public:
  TConditionalCellIsRule(int32_t priority, bool stopIfTrue, TConditionType conditionType, std::u16string formula1,
                         std::u16string formula2)
      : TConditionalFormatStandardDefRule(TConditionalFormatKind::CellIs, priority, stopIfTrue),
        FConditionType(conditionType), FFormula1(std::move(formula1)), FFormula2(std::move(formula2)) {}

  IConditionalFormatRulePtr Clone() const override;
  bool Equals(const TSarvexObject* other) const override;
  TConditionType Get_ConditionType() const { return FConditionType; }
  // Leaves both formulas alone. After going from Between to Equal, the old second formula stays
  // stored and still counts in Equals, so clear it if such rules are to compare equal.
  void Set_ConditionType(TConditionType value) { FConditionType = value; }
  const std::u16string& Get_Formula1() const { return FFormula1; }
  void Set_Formula1(std::u16string value) { FFormula1 = std::move(value); }
  // Used by Between and NotBetween.
  const std::u16string& Get_Formula2() const { return FFormula2; }
  void Set_Formula2(std::u16string value) { FFormula2 = std::move(value); }

protected:
  TConditionalCellIsRule(const TConditionalCellIsRule&) = default;

private:
  TConditionType FConditionType;
  std::u16string FFormula1;
  // Held for every condition type, even when the comparison has one operand.
  std::u16string FFormula2;
};

// Selects the highest or lowest values of the cells. The two flags give the rank its meaning: rank
// 10 with bottom and percent both set stands for the lowest 10 percent, and with both clear for
// the ten highest values.
class TConditionalTopNRule : public TConditionalFormatStandardDefRule {
public:
  TConditionalTopNRule(int32_t priority, bool stopIfTrue, int32_t rank, bool isBottom, bool isPercent)
      : TConditionalFormatStandardDefRule(TConditionalFormatKind::TopN, priority, stopIfTrue), FRank(rank),
        FIsBottom(isBottom), FIsPercent(isPercent) {}

  IConditionalFormatRulePtr Clone() const override;
  bool Equals(const TSarvexObject* other) const override;
  int32_t Get_Rank() const { return FRank; }
  // Not range-checked here or in CheckIsValid, whichever unit the rank is in.
  void Set_Rank(int32_t value) { FRank = value; }
  bool Get_IsBottom() const { return FIsBottom; }
  void Set_IsBottom(bool value) { FIsBottom = value; }
  bool Get_IsPercent() const { return FIsPercent; }
  void Set_IsPercent(bool value) { FIsPercent = value; }

protected:
  TConditionalTopNRule(const TConditionalTopNRule&) = default;

private:
  // A number of items, or a percentage when FIsPercent is set. Switching the flag does not convert
  // the number.
  int32_t FRank;
  bool FIsBottom;
  bool FIsPercent;
};

// Rules whose only field is their kind.
#define SARVEX_CF_KIND_ONLY_RULE(Name, KindValue)                                                            \
  class Name : public TConditionalFormatStandardDefRule {                                                    \
  public:                                                                                                    \
    Name(int32_t priority, bool stopIfTrue)                                                                  \
        : TConditionalFormatStandardDefRule(TConditionalFormatKind::KindValue, priority, stopIfTrue) {}      \
    IConditionalFormatRulePtr Clone() const override { return std::shared_ptr<Name>(new Name(*this)); }     \
                                                                                                             \
  protected:                                                                                                 \
    Name(const Name&) = default;                                                                             \
  };

// Each line defines a whole class; the second argument is the enumerator name that the macro puts
// after TConditionalFormatKind. These classes inherit Equals, where the kind is what keeps, say, a
// blanks rule from equalling an errors rule with the same priority, flag and definition.
SARVEX_CF_KIND_ONLY_RULE(TConditionalUniqueValuesRule, UniqueValues)
SARVEX_CF_KIND_ONLY_RULE(TConditionalDuplicateValuesRule, DuplicateValues)
SARVEX_CF_KIND_ONLY_RULE(TConditionalContainsBlanksRule, ContainsBlanks)
SARVEX_CF_KIND_ONLY_RULE(TConditionalNotContainsBlanksRule, NotContainsBlanks)
SARVEX_CF_KIND_ONLY_RULE(TConditionalContainsErrorsRule, ContainsErrors)
SARVEX_CF_KIND_ONLY_RULE(TConditionalNotContainsErrorsRule, NotContainsErrors)

// Text rules: the text is compared with its case.
class TConditionalBaseTextRule : public TConditionalFormatStandardDefRule {
public:
  // The kind comes from the caller, which lets the four text classes below share this one. It is
  // not checked to be a text kind.
  TConditionalBaseTextRule(TConditionalFormatKind kind, int32_t priority, bool stopIfTrue, std::u16string text)
      : TConditionalFormatStandardDefRule(kind, priority, stopIfTrue), FText(std::move(text)) {}

  IConditionalFormatRulePtr Clone() const override;
  bool Equals(const TSarvexObject* other) const override;
  const std::u16string& Get_Text() const { return FText; }
  // Stored exactly as given, without trimming or a change of case, and an empty text is accepted.
  void Set_Text(std::u16string value) { FText = std::move(value); }

protected:
  TConditionalBaseTextRule(const TConditionalBaseTextRule&) = default;

private:
  std::u16string FText;
};

// Differs from the kind-only macro in its base class and in the text argument. Clone is generated
// for each class because the inherited one would return a plain TConditionalBaseTextRule, and
// later casts to the specific class would fail.
#define SARVEX_CF_TEXT_RULE(Name, KindValue)                                                                  \
  class Name : public TConditionalBaseTextRule {                                                             \
  public:                                                                                                    \
    Name(int32_t priority, bool stopIfTrue, std::u16string text)                                             \
        : TConditionalBaseTextRule(TConditionalFormatKind::KindValue, priority, stopIfTrue, std::move(text)) {} \
    IConditionalFormatRulePtr Clone() const override { return std::shared_ptr<Name>(new Name(*this)); }     \
                                                                                                             \
  protected:                                                                                                 \
    Name(const Name&) = default;                                                                             \
  };

// These four differ only in class and kind, with the text living in the base. The macros are
// undefined afterwards, so a further rule of either sort has to be added above that point.
SARVEX_CF_TEXT_RULE(TConditionalContainsTextRule, ContainsText)
SARVEX_CF_TEXT_RULE(TConditionalNotContainsTextRule, NotContainsText)
SARVEX_CF_TEXT_RULE(TConditionalBeginsWithTextRule, BeginsWith)
SARVEX_CF_TEXT_RULE(TConditionalEndsWithTextRule, EndsWith)

#undef SARVEX_CF_KIND_ONLY_RULE
#undef SARVEX_CF_TEXT_RULE

class TConditionalTimePeriodRule : public TConditionalFormatStandardDefRule {
public:
  // Keeps the named period only, with no dates: what Today or LastWeek covers is not worked out in
  // this class.
  TConditionalTimePeriodRule(int32_t priority, bool stopIfTrue, TTimePeriod timePeriod)
      : TConditionalFormatStandardDefRule(TConditionalFormatKind::TimePeriod, priority, stopIfTrue),
        FTimePeriod(timePeriod) {}

  IConditionalFormatRulePtr Clone() const override;
  bool Equals(const TSarvexObject* other) const override;
  TTimePeriod Get_TimePeriod() const { return FTimePeriod; }
  void Set_TimePeriod(TTimePeriod value) { FTimePeriod = value; }

protected:
  TConditionalTimePeriodRule(const TConditionalTimePeriodRule&) = default;

private:
  TTimePeriod FTimePeriod;
};

// Compares cells with the average of the values, optionally shifted by standard deviations. For
// the values 8, 10 and 12 the average is 10: a plain rule matches 12, includeAverage adds 10, and
// isBelowAverage turns the side round so that 8 matches.
class TConditionalAboveAverageRule : public TConditionalFormatStandardDefRule {
public:
  // The two bools stand side by side, so take care with their order: direction first, then whether
  // equality counts.
  TConditionalAboveAverageRule(int32_t priority, bool stopIfTrue, bool isBelowAverage, bool includeAverage,
                               int32_t stdDev)
      : TConditionalFormatStandardDefRule(TConditionalFormatKind::AboveAverage, priority, stopIfTrue),
        FIsBelowAverage(isBelowAverage), FIncludeAverage(includeAverage), FStdDev(stdDev) {}

  IConditionalFormatRulePtr Clone() const override;
  bool Equals(const TSarvexObject* other) const override;
  bool Get_IsBelowAverage() const { return FIsBelowAverage; }
  void Set_IsBelowAverage(bool value) { FIsBelowAverage = value; }
  // Values equal to the average count.
  bool Get_IncludeAverage() const { return FIncludeAverage; }
  void Set_IncludeAverage(bool value) { FIncludeAverage = value; }
  // Standard deviations from the average; 0 is the plain average.
  int32_t Get_StdDev() const { return FStdDev; }
  // Accepts any integer. The direction is held separately in FIsBelowAverage, so this setter does
  // not alter it.
  void Set_StdDev(int32_t value) { FStdDev = value; }

protected:
  TConditionalAboveAverageRule(const TConditionalAboveAverageRule&) = default;

private:
  bool FIsBelowAverage;
  bool FIncludeAverage;
  int32_t FStdDev;
};

// A graded rule (colour scale, data bar, icon set); Formula is carried as the stored rule's
// first formula.
class TConditionalFormatValuesRule : public TConditionalFormatRule {
public:
  // Builds a rule without a definition, for which Get_Definition is null. The three concrete
  // graded classes use the protected constructor instead.
  TConditionalFormatValuesRule(TConditionalFormatKind kind, int32_t priority, bool stopIfTrue, std::u16string formula)
      : TConditionalFormatRule(kind, priority, stopIfTrue), FFormula(std::move(formula)) {}

  IConditionalFormatRulePtr Clone() const override;
  // Unlike the root, this includes the definition, so the concrete graded classes need no override
  // of their own.
  bool Equals(const TSarvexObject* other) const override;
  const std::u16string& Get_Formula() const { return FFormula; }
  void Set_Formula(std::u16string value) { FFormula = std::move(value); }

protected:
  // Sets the stop flag to false, since a graded rule has no yes-or-no outcome to stop on.
  // Set_StopIfTrue in the root can still change it, and Clone and Equals then honour the changed
  // value.
  TConditionalFormatValuesRule(TConditionalFormatKind kind, int32_t priority, std::u16string formula,
                               std::unique_ptr<TConditionalFormatDef> definition)
      : TConditionalFormatRule(kind, priority, false, std::move(definition)), FFormula(std::move(formula)) {}
  // The formula is copied as a string and the definition through the root's copy constructor, so
  // edits to a clone do not reach the original.
  TConditionalFormatValuesRule(const TConditionalFormatValuesRule&) = default;

private:
  std::u16string FFormula;
};

// DefClass appears twice for a reason: the constructor creates that class and Get_FormatDef casts
// to it without a check, so the two have to stay the same. The generated constructor takes no stop
// flag, which is why the matching factories have none either.
#define SARVEX_CF_VALUES_RULE(Name, KindValue, DefClass)                                                     \
  class Name : public TConditionalFormatValuesRule {                                                         \
  public:                                                                                                    \
    Name(int32_t priority, std::u16string formula)                                                           \
        : TConditionalFormatValuesRule(TConditionalFormatKind::KindValue, priority, std::move(formula),      \
                                       std::make_unique<DefClass>()) {}                                      \
    IConditionalFormatRulePtr Clone() const override { return std::shared_ptr<Name>(new Name(*this)); }     \
    /* Edited in place. */                                                                                   \
    DefClass* Get_FormatDef() const { return static_cast<DefClass*>(Get_Definition()); }                     \
                                                                                                             \
  protected:                                                                                                 \
    Name(const Name&) = default;                                                                             \
  };

// Here the definition class differs from line to line, and pairing a kind with the wrong one would
// compile without complaint.
SARVEX_CF_VALUES_RULE(TConditionalColorScaleRule, ColorScale, TConditionalFormatDefColorScale)
SARVEX_CF_VALUES_RULE(TConditionalDataBarRule, DataBar, TConditionalFormatDefDataBar)
SARVEX_CF_VALUES_RULE(TConditionalIconSetRule, IconSet, TConditionalFormatDefIconSet)

#undef SARVEX_CF_VALUES_RULE

// Factories: the same arguments as the constructors, the rule shared.
std::shared_ptr<TConditionalExpressionRule> TConditionalExpressionRule_Create(int32_t priority, bool stopIfTrue,
                                                                              std::u16string formula);
// The formulas are taken by value and moved into the rule, so the caller's own strings are not
// tied to it.
std::shared_ptr<TConditionalCellIsRule> TConditionalCellIsRule_Create(int32_t priority, bool stopIfTrue,
                                                                      TConditionType conditionType,
                                                                      std::u16string formula1,
                                                                      std::u16string formula2);
// The graded factories take the priority and formula only. Scale, bar or icon settings are made
// afterwards through Get_FormatDef on the returned rule.
std::shared_ptr<TConditionalColorScaleRule> TConditionalColorScaleRule_Create(int32_t priority, std::u16string formula);
std::shared_ptr<TConditionalDataBarRule> TConditionalDataBarRule_Create(int32_t priority, std::u16string formula);
std::shared_ptr<TConditionalIconSetRule> TConditionalIconSetRule_Create(int32_t priority, std::u16string formula);
// Rank first, then bottom, then percent: (1, false, 3, true, false) asks for the three lowest
// values.
std::shared_ptr<TConditionalTopNRule> TConditionalTopNRule_Create(int32_t priority, bool stopIfTrue, int32_t rank,
                                                                  bool isBottom, bool isPercent);
std::shared_ptr<TConditionalUniqueValuesRule> TConditionalUniqueValuesRule_Create(int32_t priority, bool stopIfTrue);
std::shared_ptr<TConditionalDuplicateValuesRule> TConditionalDuplicateValuesRule_Create(int32_t priority,
                                                                                        bool stopIfTrue);
std::shared_ptr<TConditionalContainsTextRule> TConditionalContainsTextRule_Create(int32_t priority, bool stopIfTrue,
                                                                                  std::u16string text);
std::shared_ptr<TConditionalNotContainsTextRule> TConditionalNotContainsTextRule_Create(int32_t priority,
                                                                                        bool stopIfTrue,
                                                                                        std::u16string text);
std::shared_ptr<TConditionalBeginsWithTextRule> TConditionalBeginsWithTextRule_Create(int32_t priority,
                                                                                      bool stopIfTrue,
                                                                                      std::u16string text);
std::shared_ptr<TConditionalEndsWithTextRule> TConditionalEndsWithTextRule_Create(int32_t priority, bool stopIfTrue,
                                                                                  std::u16string text);
std::shared_ptr<TConditionalContainsBlanksRule> TConditionalContainsBlanksRule_Create(int32_t priority,
                                                                                      bool stopIfTrue);
std::shared_ptr<TConditionalNotContainsBlanksRule> TConditionalNotContainsBlanksRule_Create(int32_t priority,
                                                                                            bool stopIfTrue);
std::shared_ptr<TConditionalContainsErrorsRule> TConditionalContainsErrorsRule_Create(int32_t priority,
                                                                                      bool stopIfTrue);
std::shared_ptr<TConditionalNotContainsErrorsRule> TConditionalNotContainsErrorsRule_Create(int32_t priority,
                                                                                            bool stopIfTrue);
std::shared_ptr<TConditionalTimePeriodRule> TConditionalTimePeriodRule_Create(int32_t priority, bool stopIfTrue,
                                                                              TTimePeriod timePeriod);
// A plain above-average rule is (priority, stopIfTrue, false, false, 0).
std::shared_ptr<TConditionalAboveAverageRule> TConditionalAboveAverageRule_Create(int32_t priority, bool stopIfTrue,
                                                                                  bool isBelowAverage,
                                                                                  bool includeAverage, int32_t stdDev);

// One conditional format: the cells (1-based) and the rules. Copies share the rule objects.
class TConditionalFormat {
public:
  // To edit a rule without affecting other formats that hold it, put the result of its Clone here
  // first.
  std::vector<IConditionalFormatRulePtr> Rules; // precedence is each rule's Priority, not the order
  // Both corners of a range belong to it, so a single cell has Top equal to Bottom and Left equal
  // to Right.
  std::vector<TXlsCellRange> Ranges;
  bool Pivot = false; // belongs to a pivot table

  // Starts without ranges or rules, so CheckIsValid answers NoRanges until ranges are added, and
  // NoRules after that until there is a rule.
  TConditionalFormat() = default;
  // The initialisers follow the order in which the members are declared, rules before ranges,
  // while the parameters come the other way round.
  TConditionalFormat(std::vector<TXlsCellRange> ranges, std::vector<IConditionalFormatRulePtr> rules, bool pivot)
      : Rules(std::move(rules)), Ranges(std::move(ranges)), Pivot(pivot) {}
  // Equivalent to the constructor, and like it does no validation; call CheckIsValid on the
  // result.
  static TConditionalFormat Create(std::vector<TXlsCellRange> ranges, std::vector<IConditionalFormatRulePtr> rules,
                                   bool pivot) {
    return TConditionalFormat(std::move(ranges), std::move(rules), pivot);
  }

  // The first problem found (ranges, then rules in order), or NoError. A null rule counts as
  // a missing rule (NoRules).
  CondFmtError CheckIsValid() const;
};

} // namespace sarvex
