#pragma once
// The rule kinds XLS has no condition for reach a file twice: as a formula condition any reader
// can evaluate (the standard formula of the kind, built here as tokens), and as a template id
// with a 16-byte parameter block from which the kind and its settings are restored on reading.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/condfmt/ConditionalFormat.h"

namespace sarvex {

class TConditionalFormatRuleDXF;
class TExcelRange;
class TFunctionCache;
class TParsedTokenList;
class TParsedTokenListBuilder;

// Template ids of the CF12 and CFEX records.
enum class TCondFmtTemplate : int32_t {
  CellValue = 0,
  Formula = 1,
  ColorScale = 2,
  DataBar = 3,
  IconSet = 4,
  Filter = 5,
  UniqueValues = 7,
  ContainsText = 8,
  ContainsBlanks = 9,
  ContainsNoBlanks = 10,
  ContainsErrors = 11,
  ContainsNoErrors = 12,
  Today = 15,
  Tomorrow = 16,
  Yesterday = 17,
  Last7Days = 18,
  LastMonth = 19,
  NextMonth = 20,
  ThisWeek = 21,
  NextWeek = 22,
  LastWeek = 23,
  ThisMonth = 24,
  AboveAverage = 25,
  BelowAverage = 26,
  DuplicateValues = 27,
  AboveOrEqualToAverage = 29,
  BelowOrEqualToAverage = 30,
};

class TCondFmtTemplates {
public:
  TCondFmtTemplates() = delete;

  static constexpr int32_t ParamsSize = 16;

  // The condition formula of a rule: an expression rule's own first formula (Tokens points at
  // it, Owned is empty), a new list for the kinds with a standard formula (Owned holds it and
  // Tokens points at it), or none.
  struct TStandardFormula {
    std::unique_ptr<TParsedTokenList> Owned;
    TParsedTokenList* Tokens = nullptr;
  };
  // cache supplies the function tokens; firstRange is the first range of the format (0-based).
  static TStandardFormula GetStandardFormula(TConditionalFormatRuleDXF& rule, TFunctionCache* cache,
                                             const TExcelRange& firstRange);
  static std::unique_ptr<TParsedTokenList> GetStandardFormulaTopN(const TConditionalFormatRuleDXF& rule,
                                                                  TFunctionCache* cache, const TExcelRange& range);
  static std::unique_ptr<TParsedTokenList> GetStandardFormulaUniqueDuplicates(bool duplicates, TFunctionCache* cache,
                                                                              const TExcelRange& range);
  static std::unique_ptr<TParsedTokenList> GetStandardFormulaContainsText(const TConditionalFormatRuleDXF& rule,
                                                                          bool contains, TFunctionCache* cache);
  static std::unique_ptr<TParsedTokenList>
  GetStandardFormulaBeginsOrEndsText(const TConditionalFormatRuleDXF& rule, bool begins, TFunctionCache* cache);
  static std::unique_ptr<TParsedTokenList> GetStandardFormulaContainsBlanks(bool blanks, TFunctionCache* cache);
  static std::unique_ptr<TParsedTokenList> GetStandardFormulaContainsErrors(bool errors, TFunctionCache* cache);
  static std::unique_ptr<TParsedTokenList> GetStandardFormulaTimePeriod(TTimePeriod period, TFunctionCache* cache);
  static std::unique_ptr<TParsedTokenList>
  GetStandardFormulaAboveAverageNoStdDev(const TConditionalFormatRuleDXF& rule, TFunctionCache* cache,
                                         const TExcelRange& range);
  static std::unique_ptr<TParsedTokenList>
  GetStandardFormulaAboveAverageStdDev(const TConditionalFormatRuleDXF& rule, TFunctionCache* cache,
                                       const TExcelRange& range);
  // Appends clones of the tokens of source (none when null) to target.
  static void CopyTokens(const TParsedTokenList* source, TParsedTokenListBuilder& target);

  // ---- Templates
  static int32_t CalcTemplate(const TConditionalFormatRuleDXF& rule);
  static int32_t CalcTemplateForPeriod(TTimePeriod period);
  // Applies template and the ParamsSize bytes at paramsPos to a rule just read. Parameters that
  // are not all inside data leave the rule as read.
  static void ReadTemplateParams(std::span<const uint8_t> data, TConditionalFormatRuleDXF& rule, int32_t templateId,
                                 int32_t paramsPos);
  // Fills the ParamsSize bytes at paramsPos (data grows when it is too short).
  static void WriteTemplateParams(const TConditionalFormatRuleDXF& rule, int32_t templateId,
                                  std::vector<uint8_t>& data, int32_t paramsPos);
  static void WriteTimePeriodParams(const TConditionalFormatRuleDXF& rule, std::vector<uint8_t>& data,
                                    int32_t paramsPos);
  static int32_t GetStdDev(std::span<const uint8_t> data, int32_t paramsPos);
  static void ClearFormulas(TConditionalFormatRuleDXF& rule);
  // Turns a formula rule read with the contains-text template back into its text kind when its
  // first formula has the standard shape; true when the rule changed.
  static bool CalcTextTemplate(std::span<const uint8_t> data, TConditionalFormatRuleDXF& rule, int32_t paramsPos);
};

} // namespace sarvex
