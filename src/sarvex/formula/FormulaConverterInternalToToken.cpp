// Stored formula tokens to public tokens.
#include <algorithm>
#include <map>
#include <vector>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/formula/FormulaConverterInternalToToken.h"
#include "sarvex/formula/IFormulaCellList.h"
#include "sarvex/formula/INameRecordList.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/RefNToken.h"
#include "sarvex/formula/StructRefToken.h"
#include "sarvex/formula/XlsFunction.h"
#include "sarvex/formula/XlsNamedRange.h"

namespace sarvex {

namespace {

// How many operands a stored token takes: -1 for tokens that are no part of the expression
// (attributes other than SUM, memory tokens); 0 for operands.
int32_t OperandsTaken(const TBaseParsedToken& token) {
  // UserDefinedNames replays the formula with these counts, so they must match what a token
  // consumes in reverse Polish order: A1+B1 is stored as reference, reference, 0x03, and the 0x03
  // takes two. The first range also covers the range operators 0x0F to 0x11, and 0x15 is the
  // parenthesis, which takes the one operand it encloses.
  const int32_t base = token.GetBaseId();
  if (base >= 0x03 && base <= 0x11) return 2;
  if (base >= 0x12 && base <= 0x15) return 1;
  // Several attribute tokens share 0x19, so the class decides: the SUM attribute is a call with
  // one argument, while white space must leave the operand stack alone.
  if (base == 0x19) return dynamic_cast<const TAttrSumToken*>(&token) ? 1 : -1;
  if (base == 0x21 || base == 0x22) return token.ArgCount;
  if (base >= 0x26 && base <= 0x29) return -1;
  return 0;
}

// A function token without function data counts as not user-defined, so the null test has to come
// before the index is read.
bool IsUserDefinedCall(const TBaseParsedToken& token) {
  const auto* function = dynamic_cast<const TBaseFunctionToken*>(&token);
  return function && function->FuncData && function->FuncData->Index() == UserDefinedFunctionIndex;
}

// For every user-defined call: the position of the name token that is its first operand.
std::map<int32_t, int32_t> UserDefinedNames(const TParsedTokenList& tokens) {
  std::map<int32_t, int32_t> names; // call position -> name position
  // Holds the position of the first token of each operand not yet consumed. For a name, 1, 2 and a
  // call taking three operands, at positions 0 to 3, the stack is 0, 1, 2 when the call is
  // reached; three pops leave start at 0, and names[3] becomes 0.
  std::vector<int32_t> starts;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    const TBaseParsedToken& token = *tokens.GetToken(i);
    const int32_t taken = OperandsTaken(token);
    // White space is skipped without touching the stack, so an operand starts at its own token and
    // not at the space before it. The test on the name token below depends on that.
    if (taken < 0) continue;
    int32_t start = i;
    // The pops run from the last operand to the first, so the final value of start belongs to the
    // first one. The test for an empty stack keeps a list with too few operands from popping
    // nothing.
    for (int32_t k = 0; k < taken && !starts.empty(); ++k) {
      start = starts.back();
      starts.pop_back();
    }
    if (taken > 0 && IsUserDefinedCall(token)) {
      const int32_t base = tokens.GetToken(start)->GetBaseId();
      // A user-defined call that does not begin with a name gets no entry here, and Convert then
      // turns it into an unsupported token.
      if (base == 0x23 || base == 0x39) names[i] = start;
    }
    starts.push_back(start);
  }
  return names;
}

// Builds the public token for one stored token at a time and keeps no state between calls. Both
// pointers are borrowed; Globals may be null, which only costs the names of other workbooks.
class TConverter {
public:
  TConverter(TExcelFile* xls, const IFormulaGlobals* globals) : Xls(xls), Globals(globals) {}

  void ExternSheet(int32_t externSheet, std::u16string& file, std::u16string& sheet1, std::u16string& sheet2) const {
    int32_t s1 = 0, s2 = 0;
    bool external = false;
    std::u16string book;
    Xls->GetSheetsFromExternSheet(externSheet, s1, s2, external, book, true, sheet1, sheet2);
    // An empty file is how the callers recognise a reference into this workbook, so the book text
    // is passed on only for external entries.
    file = external ? book : std::u16string();
  }

  // The text of the name a name token stands for; empty when it has none. Sheet: the sheet of a
  // local name or, for a name of another workbook, the sheet its reference names.
  std::u16string NameText(const TBaseParsedToken& token, std::u16string& sheet, std::u16string& file) const {
    sheet.clear();
    file.clear();
    // The two name classes carry different data: this one has an extern-sheet entry besides its
    // index. Whatever fails this test is cast to TNameToken further down, so the method may only
    // be given tokens with base 0x23 or 0x39.
    if (const auto* nameX = dynamic_cast<const TNameXToken*>(&token)) {
      std::u16string s1, s2;
      ExternSheet(nameX->ExternSheet, file, s1, s2);
      if (file.empty()) {
        // A name of this workbook written with its sheet.
        const std::unique_ptr<TXlsNamedRange> range = Xls->GetNamedRange(nameX->NameIndex);
        if (!range || range->IsNull()) return {};
        // A local name reports the sheet it is defined on, whatever sheet the reference names; a
        // workbook-wide name keeps the sheet it was written with.
        sheet = range->NameSheetIndex > 0 ? Xls->GetSheetName(range->NameSheetIndex) : s1;
        return range->Name;
      }
      if (!Globals) return {};
      sheet = s1;
      // The stored index is 1-based while this list counts from 0, the counterpart of the index +
      // 1 that NameToken stores for an external name.
      return Globals->GetName(nameX->ExternSheet, nameX->NameIndex - 1, false);
    }
    const auto& name = static_cast<const TNameToken&>(token);
    const std::unique_ptr<TXlsNamedRange> range = Xls->GetNamedRange(name.NameIndex);
    if (!range || range->IsNull()) return {};
    // For a workbook-wide name the sheet stays empty, which makes NameToken look it up in scope 0
    // on the way back.
    if (range->NameSheetIndex > 0) sheet = Xls->GetSheetName(range->NameSheetIndex);
    return range->Name;
  }

  std::unique_ptr<TToken> Name(const TBaseParsedToken& token) const {
    std::u16string sheet, file;
    const std::u16string text = NameText(token, sheet, file);
    // A name that cannot be resolved still yields a token, so the gap stays visible in the list;
    // converting that list back is refused.
    if (text.empty()) return std::make_unique<TTokenUnsupported>();
    return std::make_unique<TTokenName>(text, sheet, file);
  }

  std::unique_ptr<TToken> Reference3d(const TBaseParsedToken& token) const {
    std::u16string file, sheet1, sheet2;
    ExternSheet(token.Get_ExternSheet(), file, sheet1, sheet2);
    // Relative and absolute tokens share the ids 0x3A and 0x3B, so only the class separates them.
    // Relative ones hold signed offsets and are copied unchanged; absolute ones hold 0-based
    // positions and gain 1, so stored row 0 becomes row 1.
    if (const auto* refN = dynamic_cast<const TRef3dNToken*>(&token))
      return std::make_unique<TTokenRelativeCellAddress>(file, sheet1, refN->Row, refN->Col);
    if (const auto* areaN = dynamic_cast<const TArea3dNToken*>(&token))
      return std::make_unique<TTokenRelativeCellRange>(file, sheet1, sheet2, areaN->Row1, areaN->Col1, areaN->Row2,
                                                       areaN->Col2);
    if (const auto* ref = dynamic_cast<const TRef3dToken*>(&token))
      return std::make_unique<TTokenCellAddress>(
          file, TCellAddress(sheet1, ref->Row + 1, ref->Col + 1, ref->RowAbs, ref->ColAbs));
    if (const auto* area = dynamic_cast<const TArea3dToken*>(&token))
      return std::make_unique<TTokenCellRange>(file, sheet1, sheet2, area->Row1 + 1, area->Col1 + 1, area->Row2 + 1,
                                               area->Col2 + 1, area->Row1Abs, area->Col1Abs, area->Row2Abs,
                                               area->Col2Abs);
    return std::make_unique<TTokenUnsupported>();
  }

  std::unique_ptr<TToken> StructRef(const TStructRefToken& token) const {
    std::u16string file;
    // A negative index means a table of this workbook, and file stays empty. For an external table
    // only the file is used; the two sheet texts are dropped because the public token has no place
    // for them.
    if (token.ExternIndex >= 0) {
      std::u16string sheet1, sheet2;
      ExternSheet(token.ExternIndex, file, sheet1, sheet2);
    }
    const TStructRefArgs& args = token.Args;
    return std::make_unique<TTokenStructuredReference>(file, token.TableName, args.Items, args.FirstColumnName,
                                                       args.LastColumnName, args.SpaceAfterComma, args.SpacesInside);
  }

  std::unique_ptr<TToken> Attribute(const TBaseParsedToken& token) const {
    if (const auto* space = dynamic_cast<const TAttrSpaceToken*>(&token)) {
      // Kind packs two values: the low bit is the character and the rest the position. Kind 5
      // gives character 1 and position 2, which Whitespace in the opposite direction packs again
      // as 2 * 2 + 1. Values outside 0 to 5 would give positions the packing does not cover.
      if (space->Kind < 0 || space->Kind > 5) return std::make_unique<TTokenUnsupported>();
      return std::make_unique<TTokenWhitespace>(space->Count, static_cast<TTokenWhitespaceCharacter>(space->Kind & 1),
                                                static_cast<TTokenWhitespacePosition>(space->Kind / 2));
    }
    // The SUM attribute becomes an ordinary one-argument call, named through the function table,
    // so readers of the public list need no special case for it.
    if (dynamic_cast<const TAttrSumToken*>(&token))
      return std::make_unique<TTokenFunction>(TXlsFunction::GetData(4).Name(), 1);
    return std::make_unique<TTokenUnsupported>();
  }

  std::unique_ptr<TToken> Data(const TBaseParsedToken& token) const {
    // The cast is unchecked: Convert calls this only for the constant ids 0x17 and 0x1C to 0x1F.
    const auto& data = static_cast<const TDataToken&>(token);
    // An empty string constant is a value of its own, not the empty value the setter refuses.
    return std::make_unique<TTokenData>(data.Value);
  }

  TExcelFile* Xls;
  const IFormulaGlobals* Globals;
};

} // namespace

std::u16string TFormulaConverterInternalToToken::GetFuncName(const TBaseFunctionToken& token, int32_t& argumentCount,
                                                             bool useFutureNames, bool& isUserDefined) {
  return TFormulaConvertInternalToText::GetFuncName(token, argumentCount, useFutureNames, isUserDefined);
}

std::shared_ptr<ITokenList> TFormulaConverterInternalToToken::Convert(TExcelFile* xls, TParsedTokenList& tokens,
                                                                      const IFormulaGlobals* globals) {
  std::shared_ptr<ITokenList> list = TTokenList_Create(tokens.Count());
  const TConverter c(xls, globals);
  const std::map<int32_t, int32_t> udfNames = UserDefinedNames(tokens);
  // The name operand of a user-defined call is left out of the list because the call token carries
  // that name itself; emitting both would give the call one operand too many.
  std::map<int32_t, bool> skipped;
  for (const auto& [call, name] : udfNames) skipped[name] = true;
  tokens.ResetPositionToStart();
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    if (skipped.contains(i)) continue;
    const TBaseParsedToken& token = *tokens.GetToken(i);
    const int32_t base = token.GetBaseId();
    std::unique_ptr<TToken> out;
    // Structured references have no base id of their own and arrive as -1, so the class has to
    // identify them.
    if (base == -1) {
      if (const auto* structRef = dynamic_cast<const TStructRefToken*>(&token)) out = c.StructRef(*structRef);
      else out = std::make_unique<TTokenUnsupported>();
    } else if ((base >= 0x03 && base <= 0x0E) || (base >= 0x12 && base <= 0x14)) {
      // TOperator uses the stored ids as its values, so the cast needs no table; Convert in the
      // opposite direction casts back the same way.
      out = std::make_unique<TTokenOperator>(static_cast<TOperator>(base));
    } else {
      switch (base) {
      case 0x0F: out = std::make_unique<TTokenRangeOp>(TRangeOp::Intersection); break;
      case 0x10: out = std::make_unique<TTokenRangeOp>(TRangeOp::Union); break;
      case 0x11: out = std::make_unique<TTokenRangeOp>(TRangeOp::Range); break;
      case 0x15: out = std::make_unique<TTokenParenthesis>(); break;
      case 0x16: out = std::make_unique<TTokenMissingArgument>(); break;
      case 0x17:
      case 0x1C:
      case 0x1D:
      case 0x1E:
      case 0x1F: out = c.Data(token); break;
      case 0x19: out = c.Attribute(token); break;
      case 0x20: out = std::make_unique<TTokenDataArray>(static_cast<const TArrayDataToken&>(token).Data); break;
      case 0x21:
      case 0x22: {
        const auto& function = static_cast<const TBaseFunctionToken&>(token);
        int32_t count = 0;
        bool userDefined = false;
        std::u16string name = GetFuncName(function, count, false, userDefined);
        if (userDefined) {
          // Looks up the name by the position of the call, so i must index the same unmodified
          // list that UserDefinedNames walked.
          const auto found = udfNames.find(i);
          std::u16string sheet, file;
          if (found != udfNames.end()) name = c.NameText(*tokens.GetToken(found->second), sheet, file);
          if (name.empty()) {
            out = std::make_unique<TTokenUnsupported>();
            break;
          }
          // The workbook's own name for the function, which the function table does not hold.
          auto call = std::unique_ptr<TTokenFunction>(new TTokenFunction());
          // The name is written straight to the field because the token is created empty, without
          // passing the name through the constructor used for known functions.
          call->FFunctionName = name;
          // The count already excludes the name operand; the lower bound keeps a call stored
          // without operands from reporting -1.
          call->Set_ArgumentCount(std::max(count, 0));
          out = std::move(call);
        } else {
          out = std::make_unique<TTokenFunction>(name, count);
        }
        break;
      }
      case 0x23:
      case 0x39: out = c.Name(token); break;
      case 0x24:
      case 0x2C:
        // A relative token is accepted under either id and keeps its offsets. An absolute one is
        // accepted only as 0x24, so 0x2C with any other class ends as unsupported.
        if (const auto* refN = dynamic_cast<const TRefNToken*>(&token))
          out = std::make_unique<TTokenRelativeCellAddress>(u"", u"", refN->Row, refN->Col);
        else if (const auto* ref = dynamic_cast<const TRefToken*>(&token); ref && base == 0x24)
          out = std::make_unique<TTokenCellAddress>(u"",
                                                    TCellAddress(ref->Row + 1, ref->Col + 1, ref->RowAbs, ref->ColAbs));
        else out = std::make_unique<TTokenUnsupported>();
        break;
      case 0x25:
      case 0x2D:
        // Same rule as for single cells: offsets are copied, absolute corners gain 1, and 0x2D is
        // valid only with the relative class.
        if (const auto* areaN = dynamic_cast<const TAreaNToken*>(&token))
          out = std::make_unique<TTokenRelativeCellRange>(u"", u"", u"", areaN->Row1, areaN->Col1, areaN->Row2,
                                                          areaN->Col2);
        else if (const auto* area = dynamic_cast<const TAreaToken*>(&token); area && base == 0x25)
          out = std::make_unique<TTokenCellRange>(u"", u"", u"", area->Row1 + 1, area->Col1 + 1, area->Row2 + 1,
                                                  area->Col2 + 1, area->Row1Abs, area->Col1Abs, area->Row2Abs,
                                                  area->Col2Abs);
        else out = std::make_unique<TTokenUnsupported>();
        break;
      // The two flags are area and 3-D, so 0x2A, 0x2B, 0x3C and 0x3D stay distinct and
      // ReferenceError can restore the same id.
      case 0x2A: out = std::make_unique<TTokenReferenceError>(false, false); break;
      case 0x2B: out = std::make_unique<TTokenReferenceError>(true, false); break;
      case 0x3A:
      case 0x3B: out = c.Reference3d(token); break;
      case 0x3C: out = std::make_unique<TTokenReferenceError>(false, true); break;
      case 0x3D: out = std::make_unique<TTokenReferenceError>(true, true); break;
      // Memory tokens, among others, end here. They become visible placeholders instead of
      // vanishing, so a caller can tell that the public list is incomplete.
      default: out = std::make_unique<TTokenUnsupported>(); break;
      }
    }
    if (out) list->Add(std::move(out));
  }
  return list;
}

} // namespace sarvex
