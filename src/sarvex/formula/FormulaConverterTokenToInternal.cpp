// Public formula tokens to stored tokens. The public list is in reverse Polish order like the
// stored one, so tokens convert one by one; the start of each operand is tracked so that a
// user-defined call can put its name before its arguments and so that a list that does not form
// one formula is refused.
#include <memory>
#include <vector>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/ExcelTypes.h"
#include "sarvex/core/UserDefinedFunction.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/BaseRefOpToken.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/FormulaConverterInternalToToken.h"
#include "sarvex/formula/FormulaErrors.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/INameRecordList.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/ParsedTokenListBuilder.h"
#include "sarvex/formula/RefNToken.h"
#include "sarvex/formula/StructRefToken.h"
#include "sarvex/formula/XlsFunction.h"
#include "sarvex/formula/XlsNamedRange.h"

namespace sarvex {

namespace {

constexpr VevErr TooManyArguments{32};
constexpr VevErr NamedRangeNotFound{51};

[[noreturn]] void RaiseInvalid(std::u16string_view parameter, const std::u16string& value) {
  TVevMessages::ThrowException(VevErr::ParameterInvalid, {std::u16string(parameter), value});
}

} // namespace

// The stored tokens being built, with the expression tree that gives each operand its class.
class TFormulaConverterTokenToInternal::TBuilder {
public:
  // The cache supplies the white space tokens, registers array constants and takes part in class
  // changes and function tokens, so building cannot start without it.
  explicit TBuilder(TExcelFile* xls) : Xls(xls), Cache(static_cast<TFunctionCache*>(xls->Get_FunctionCache())) {
    if (!Cache) TVevMessages::ThrowException(VevErr::NoOpenFile);
  }
  // Runs with tokens left only when conversion was abandoned by an exception; Finish empties the
  // vector once the list has taken them over.
  ~TBuilder() {
    for (TBaseParsedToken* token : Tokens) TBaseParsedToken::FreeToken(token);
  }
  // A copy would hold the same raw pointers and release them a second time.
  TBuilder(const TBuilder&) = delete;
  TBuilder& operator=(const TBuilder&) = delete;

  // How a token takes part in the expression.
  enum class TRole { None, Operand, Paren, ValueOp, RefOp, Function };

  // Adds a token; taken is the number of operands it consumes (None: it is no part of the
  // expression, as white space is).
  void Add(TBaseParsedToken* token, int32_t taken, TRole role = TRole::Operand, const TCellFunctionData* func = nullptr,
           bool userDefined = false) {
    // The token is stored before any check, so that the destructor releases it if one of the
    // checks below throws.
    Tokens.push_back(token);
    const int32_t position = static_cast<int32_t>(Tokens.size()) - 1;
    if (role == TRole::None) {
      // Only the first of several white space tokens is remembered, so the whole run belongs to
      // the operand that follows.
      if (PendingStart < 0) PendingStart = position;
      return;
    }
    TNode node;
    node.Role = role;
    node.Func = func;
    node.UserDefined = userDefined;
    // Counting the white space as part of the operand makes a name inserted later land before the
    // space and not between the space and its operand.
    node.Start = PendingStart >= 0 ? PendingStart : position;
    node.Root = position;
    PendingStart = -1;
    // Checked before the subtraction below, which would otherwise step in front of the first
    // operand.
    if (static_cast<int32_t>(Operands.size()) < taken)
      TVevMessages::ThrowException(VevErr::ParameterInvalid, {u"Tokens", static_cast<int32_t>(Tokens.size())});
    // The last operands become children in their written order, so child 0 is the first argument.
    // For 1, 2, + the two constants are taken and a single new operand remains.
    node.Children.assign(Operands.end() - taken, Operands.end());
    Operands.resize(Operands.size() - static_cast<size_t>(taken));
    // An operator stands after its operands, so the expression begins where its earliest child
    // does: in 1, 2, + the operator is at 2 but the operand starts at 0.
    for (const int32_t child : node.Children) node.Start = std::min(node.Start, Nodes[static_cast<size_t>(child)].Start);
    // A parenthesis leaves the operand it encloses as the one its parents convert.
    if (role == TRole::Paren && !node.Children.empty()) node.Root = Nodes[static_cast<size_t>(node.Children[0])].Root;
    Nodes.push_back(std::move(node));
    Operands.push_back(static_cast<int32_t>(Nodes.size()) - 1);
  }

  // Puts a name operand before the last `args` operands.
  void InsertBeforeOperands(TBaseParsedToken* token, int32_t args) {
    // The token is not yet in Tokens at this point, so the destructor would not see it and it has
    // to be released here before throwing.
    if (static_cast<int32_t>(Operands.size()) < args) {
      TBaseParsedToken::FreeToken(token);
      TVevMessages::ThrowException(VevErr::ParameterInvalid, {u"Tokens", static_cast<int32_t>(Tokens.size())});
    }
    // With arguments, the name goes to the start of the first one; without arguments, it goes in
    // front of white space still waiting, or at the end. For tokens 1, 2 and args 2 the position
    // is 0.
    const int32_t at = args == 0 ? (PendingStart >= 0 ? PendingStart : static_cast<int32_t>(Tokens.size()))
                                 : Nodes[static_cast<size_t>(Operands[Operands.size() - static_cast<size_t>(args)])].Start;
    Tokens.insert(Tokens.begin() + at, token);
    // Inserting moves the tokens from that position on by one, and nodes refer to tokens by
    // position. Without this shift SetClasses would change the class of the wrong tokens.
    for (TNode& n : Nodes) {
      if (n.Start >= at) ++n.Start;
      if (n.Root >= at) ++n.Root;
    }
    // With no arguments the name lands exactly before the waiting white space, which therefore
    // moves too and then counts towards the call. The value -1 is below any position and stays.
    if (PendingStart >= at) ++PendingStart;
    TNode name;
    // Created after the shift, since its own position is already final.
    name.Start = name.Root = at;
    Nodes.push_back(name);
    // Placing the name below the arguments makes it child 0 of the call: operands A, B become
    // name, A, B, and the call then takes three.
    Operands.insert(Operands.end() - args, static_cast<int32_t>(Nodes.size()) - 1);
  }

  std::unique_ptr<TParsedTokenList> Finish() {
    // One formula: exactly one operand left (or nothing at all), no white space dangling.
    if (Operands.size() > 1 || (Operands.empty() && !Tokens.empty()))
      TVevMessages::ThrowException(VevErr::ParameterInvalid, {u"Tokens", static_cast<int32_t>(Tokens.size())});
    // Classes come last because an operand's class depends on the operators and calls around it,
    // which follow it in the list, and because insertions no longer move tokens.
    if (!Operands.empty()) SetClasses(Operands[0]);
    auto list = std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray(Tokens.begin(), Tokens.end()));
    // The list now holds the pointers; clearing the vector keeps the destructor from releasing
    // them.
    Tokens.clear();
    return list;
  }

  int32_t ExternSheet(const std::u16string& file, const std::u16string& sheet1, const std::u16string& sheet2) const {
    // An empty second sheet means a reference to one sheet, stored as a span that begins and ends
    // on the same sheet.
    return Xls->GetExternSheet(file, sheet1, sheet2.empty() ? sheet1 : sheet2);
  }

  static void CheckRow(int32_t row) {
    // Public rows count from 1 while the limit is a 0-based index, hence the + 1: row Max_Rows + 1
    // is the last one accepted and is stored as Max_Rows.
    if (row < 1 || row > TVevConsts::Get_Max_Rows() + 1) TVevMessages::ThrowException(VevErr::InvalidRow, {row});
  }
  static void CheckCol(int32_t col) {
    if (col < 1 || col > TVevConsts::Get_Max_Columns() + 1) TVevMessages::ThrowException(VevErr::InvalidColumn, {col});
  }

  void CellAddress(const TTokenCellAddress& t) {
    const TCellAddress& a = t.Address();
    CheckRow(a.Row());
    CheckCol(a.Col());
    // A file without a sheet still takes the 3-D form, because the plain token has no place for
    // the file. Positions drop by 1: row 1 is stored as 0.
    if (a.Sheet.empty() && t.ExternalFile.empty()) {
      Add(new TRefToken(0x24, a.Row() - 1, a.Col() - 1, a.RowAbsolute, a.ColAbsolute), 0);
      return;
    }
    Add(new TRef3dToken(0x3A, ExternSheet(t.ExternalFile, a.Sheet, a.Sheet), a.Row() - 1, a.Col() - 1,
                        a.RowAbsolute, a.ColAbsolute),
        0);
  }

  void CellRange(const TTokenCellRange& t) {
    // Both corners are checked on their own and stored as given; they are not reordered.
    CheckRow(t.Row1);
    CheckRow(t.Row2);
    CheckCol(t.Col1);
    CheckCol(t.Col2);
    if (t.Sheet1.empty() && t.ExternalFile.empty()) {
      Add(new TAreaToken(0x25, t.Row1 - 1, t.Col1 - 1, t.Row1Absolute, t.Col1Absolute, t.Row2 - 1, t.Col2 - 1,
                         t.Row2Absolute, t.Col2Absolute),
          0);
      return;
    }
    Add(new TArea3dToken(0x3B, ExternSheet(t.ExternalFile, t.Sheet1, t.Sheet2), t.Row1 - 1, t.Col1 - 1,
                         t.Row1Absolute, t.Col1Absolute, t.Row2 - 1, t.Col2 - 1, t.Row2Absolute, t.Col2Absolute),
        0);
  }

  static void CheckOffset(int32_t row, int32_t col) {
    // Offsets are signed distances, so the limit applies to their size and has no + 1: from the
    // last row back to the first is exactly -Max_Rows.
    if (std::abs(row) > TVevConsts::Get_Max_Rows()) TVevMessages::ThrowException(VevErr::InvalidRow, {row});
    if (std::abs(col) > TVevConsts::Get_Max_Columns()) TVevMessages::ThrowException(VevErr::InvalidColumn, {col});
  }

  void RelativeCellAddress(const TTokenRelativeCellAddress& t) {
    CheckOffset(t.RowOffset, t.ColOffset);
    // Without a sheet the relative form has its own id, 0x2C. With one it shares 0x3A with
    // absolute references, and only the token class tells them apart.
    if (t.Sheet.empty() && t.ExternalFile.empty()) {
      Add(new TRefNToken(0x2C, t.RowOffset, t.ColOffset, false, false, 2), 0);
      return;
    }
    Add(new TRef3dNToken(0x3A, ExternSheet(t.ExternalFile, t.Sheet, t.Sheet), t.RowOffset, t.ColOffset, false, false,
                         2),
        0);
  }

  void RelativeCellRange(const TTokenRelativeCellRange& t) {
    CheckOffset(t.Row1Offset, t.Col1Offset);
    CheckOffset(t.Row2Offset, t.Col2Offset);
    // As for single cells: 0x2D is the relative area of its own sheet, while 0x3B serves both the
    // relative and the absolute 3-D area.
    if (t.Sheet1.empty() && t.ExternalFile.empty()) {
      Add(new TAreaNToken(0x2D, t.Row1Offset, t.Col1Offset, false, false, t.Row2Offset, t.Col2Offset, false, false, 2),
          0);
      return;
    }
    Add(new TArea3dNToken(0x3B, ExternSheet(t.ExternalFile, t.Sheet1, t.Sheet2), t.Row1Offset, t.Col1Offset, false,
                          false, t.Row2Offset, t.Col2Offset, false, false, 2),
        0);
  }

  // The stored token of a name: a global name of this workbook; a local one through the
  // extern-sheet entry of its sheet, as "Sheet!Name" is written; else an external name of the
  // named workbook.
  TBaseParsedToken* NameToken(const std::u16string& name, const std::u16string& sheet, const std::u16string& file) {
    if (file.empty()) {
      // Scope 0 stands for the whole workbook; a sheet name limits the search to names local to
      // that sheet.
      const int32_t scope = sheet.empty() ? 0 : Xls->GetSheetIndex(sheet, true);
      const int32_t index = Xls->FindNamedRange(name, scope);
      if (index <= 0) TVevMessages::ThrowException(NamedRangeNotFound, {name});
      if (sheet.empty()) return new TNameToken(0x23, index);
      // The index found is 1-based and goes in unchanged, unlike the external case below, where a
      // 0-based index gains 1.
      return new TNameXToken(0x39, ExternSheet(u"", sheet, sheet), index);
    }
    const int32_t externSheet = ExternSheet(file, sheet, sheet);
    const int32_t index = Xls->EnsureExternName(externSheet, name);
    if (index < 0) TVevMessages::ThrowException(NamedRangeNotFound, {name});
    return new TNameXToken(0x39, externSheet, index + 1);
  }

  void Whitespace(const TTokenWhitespace& t) {
    // Packs position and character into one number: a line break at position 2 gives 2 * 2 + 1 =
    // 5, the highest valid kind. Attribute unpacks it with Kind / 2 and Kind & 1.
    const int32_t kind = static_cast<int32_t>(t.Position) * 2 + (t.Character == TTokenWhitespaceCharacter::LineBreak);
    if (t.WhitespaceCount() > 255 || kind < 0 || kind > 5)
      TVevMessages::ThrowException(VevErr::ParameterNotInRange, {u"WhitespaceCount", t.WhitespaceCount(), 1, 255});
    // The role None keeps white space off the operand stack; it only marks where the next operand
    // starts.
    Add(Cache->GetAttrSpaceToken(kind, t.WhitespaceCount(), false), 0, TRole::None);
  }

  void Data(const TTokenData& t) {
    const TFormulaValue& v = t.Data();
    if (v.IsNumber() || v.IsDateTime()) {
      const double d = v.IsNumber() ? v.AsNumber() : v.AsDateTime();
      // Whole numbers from 0 to 65535 take the integer token: 65535 does, while 65536, -1 and 2.5
      // are stored as doubles. The range tests must precede the cast, since converting a double
      // that does not fit an int32_t is undefined. Dates take the same path as their numeric value
      // and so come back as plain numbers.
      if (d >= 0 && d <= 65535 && d == static_cast<double>(static_cast<int32_t>(d)))
        Add(new TIntDataToken(static_cast<int32_t>(d)), 0);
      else Add(new TNumDataToken(d), 0);
    } else if (v.IsError()) {
      Add(new TErrDataToken(v.AsError()), 0);
    } else if (v.IsBoolean()) {
      Add(new TBoolDataToken(v.AsBoolean()), 0);
    } else if (v.IsString()) {
      // The empty string is a constant of its own.
      Add(new TStrDataToken(v.AsString(), false, u""), 0);
    } else {
      RaiseInvalid(u"Data", v.ToStringInvariant());
    }
  }

  void DataArray(const TTokenDataArray& t) {
    auto owned = std::make_unique<TArrayDataToken>(0x60, FormulaValueArrayClone(t.Data()));
    // The pointer is taken before release() empties the smart pointer, because both the cache and
    // the expression need it. The id 0x60 is the array class, which SetClasses may still change.
    TArrayDataToken* token = owned.get();
    Cache->AddArrayToken(owned.release());
    Add(token, 0);
  }

  void ReferenceError(const TTokenReferenceError& t) {
    // A reference error has no position, so the fields are zero. The 3-D ids use the plain classes
    // too, since the public token names no sheet that could be stored.
    if (t.IsArea) Add(new TAreaToken(t.Is3D ? 0x3D : 0x2B, 0, 0, false, false, 0, 0, false, false), 0);
    else Add(new TRefToken(t.Is3D ? 0x3C : 0x2A, 0, 0, false, false), 0);
  }

  void StructReference(const TTokenStructuredReference& t) {
    TStructRefArgs args = TStructRefArgs::Create();
    args.Items = t.Items;
    args.FirstColumnName = t.FirstColumn;
    args.LastColumnName = t.LastColumn;
    args.SpaceAfterComma = t.SpaceAfterComma;
    args.SpacesInside = t.SpacesInside;
    // The public token identifies columns by name only, so the ids are marked as not known.
    args.FirstColumnId = args.LastColumnId = -1;
    // The value -1 is kept for a table of this workbook; StructRef in the opposite direction reads
    // a negative index the same way.
    int32_t externSheet = -1;
    if (!t.ExternalFile.empty()) {
      // The table's sheet in the other workbook when it is open; else no sheet.
      std::u16string sheet;
      if (TExcelFile* book = Xls->GetSupportingFile(t.ExternalFile); book && book->HasTable(t.TableName))
        sheet = book->GetSheetName(book->GetTableSheet(t.TableName));
      externSheet = ExternSheet(t.ExternalFile, sheet, sheet);
    }
    Add(new TStructRefToken(Xls, externSheet, t.TableName, args), 0);
  }

  static int32_t OperatorArity(TOperator op) {
    // Must agree with what OperandsTaken reports for the same ids, or a converted formula would
    // group its operands differently.
    return op == TOperator::UPlus || op == TOperator::Neg || op == TOperator::Percent ? 1 : 2;
  }

  // The reference, value or array class of every operand, as reading the formula's text
  // gives it: operands of arithmetic take values, of range operators references, arguments
  // what their function asks for; inside array arguments of nested calls values become arrays.
  void SetClasses(int32_t top) {
    // An explicit stack replaces recursion, so deeply nested formulas do not use up the call
    // stack. Level counts the enclosing calls; operators and parentheses do not raise it.
    struct TVisit {
      int32_t Node;
      bool ArrayContext;
      int32_t Level;
    };
    // The result of the whole formula is wanted as a value, so a lone A1 goes from 0x24 to 0x44.
    ConvertClass(Nodes[static_cast<size_t>(top)].Root, TFmReturnType::Value, false, 0, false);
    std::vector<TVisit> pending{{top, false, 0}};
    while (!pending.empty()) {
      const TVisit v = pending.back();
      pending.pop_back();
      const TNode& node = Nodes[static_cast<size_t>(v.Node)];
      // A copy for this node: once one parameter asks for an array, the later arguments of the
      // same call are treated as in array context too, while other calls are unaffected.
      bool arrayContext = v.ArrayContext;
      int32_t argument = 0;
      for (size_t i = 0; i < node.Children.size(); ++i) {
        const int32_t child = node.Children[i];
        const int32_t root = Nodes[static_cast<size_t>(child)].Root;
        switch (node.Role) {
        case TRole::ValueOp:
          ConvertClass(root, TFmReturnType::Value, v.ArrayContext, v.Level, false);
          pending.push_back({child, v.ArrayContext, v.Level});
          break;
        case TRole::RefOp:
          ConvertClass(root, TFmReturnType::Ref, v.ArrayContext, v.Level, false);
          pending.push_back({child, v.ArrayContext, v.Level});
          break;
        case TRole::Function: {
          // The name keeps its class and does not advance the argument counter, so the first real
          // argument is matched with parameter 0.
          if (node.UserDefined && i == 0) continue; // the name of the function, no argument
          const TFmReturnType type = node.Func->ParamType(argument++);
          if (!arrayContext && type == TFmReturnType::Array) arrayContext = true;
          // The argument itself is judged at the level of the call, and its contents one level
          // deeper. In F(A1*B1) with an array parameter the operator has no class, but A1 and B1
          // are reached at level 1 in array context and become 0x64 instead of 0x44.
          ConvertClass(root, type, arrayContext, v.Level, node.Func->KeepArrayArgs());
          pending.push_back({child, arrayContext, v.Level + 1});
          break;
        }
        // A parenthesis needs no conversion of its own: its Root is the enclosed operand's, so the
        // parent has already set that class. Only the walk goes on, with the context unchanged.
        default: pending.push_back({child, v.ArrayContext, v.Level}); break;
        }
      }
    }
  }

  void ConvertClass(int32_t index, TFmReturnType mode, bool arrayContext, int32_t level, bool keepArray) {
    TBaseParsedToken* token = Tokens[static_cast<size_t>(index)];
    const int32_t id = token->GetId();
    // The two bits 0x60 hold the class. Operators, parentheses and simple constants have neither
    // set and stay as they are.
    if ((id & 0x60) == 0) return;
    const TFmReturnType current = (id & 0x60) == 0x40   ? TFmReturnType::Value
                                  : (id & 0x60) == 0x60 ? TFmReturnType::Array
                                                        : TFmReturnType::Ref;
    TFmReturnType target = current;
    if (mode == TFmReturnType::Value) {
      // Inside a call nested in an array argument a wanted value becomes an array. Otherwise it
      // becomes a value, except that a function which keeps array arguments leaves an existing
      // array alone.
      if (arrayContext && level > 0) target = TFmReturnType::Array;
      else if (!(keepArray && current == TFmReturnType::Array)) target = TFmReturnType::Value;
    } else if (mode == TFmReturnType::Ref) {
      // Where a reference is wanted, references and arrays stay as they are; only a value inside
      // array context changes, to an array.
      if (arrayContext && level > 0 && current == TFmReturnType::Value) target = TFmReturnType::Array;
    } else {
      target = TFmReturnType::Array;
    }
    const int32_t bits = target == TFmReturnType::Value ? 0x40 : target == TFmReturnType::Ref ? 0x20 : 0x60;
    // Shared tokens answer another shared token; the one replaced stays with its owner.
    Tokens[static_cast<size_t>(index)] = token->SetId((id & ~0x60) | bits, Cache);
  }

  // Nodes refer to tokens and to other nodes by index, because both vectors grow and a pointer
  // into them would not survive that.
  struct TNode {
    TRole Role = TRole::Operand;
    const TCellFunctionData* Func = nullptr;
    bool UserDefined = false;
    int32_t Start = 0; // the first token of the operand
    int32_t Root = 0;  // the token whose class its parent sets
    std::vector<int32_t> Children;
  };

  TExcelFile* Xls;
  TFunctionCache* Cache;
  // Owned by the builder until Finish hands them to the list.
  std::vector<TBaseParsedToken*> Tokens;
  // Nodes are only appended, so an index held in Children or Operands stays valid; inserting a
  // name changes token positions, not node indices.
  std::vector<TNode> Nodes;
  std::vector<int32_t> Operands; // the operands not yet taken, as nodes
  // Where the white space before the next operand begins, or -1 when there is none.
  int32_t PendingStart = -1;
};

void TFormulaConverterTokenToInternal::AddFunction(TBuilder& b, const TTokenFunction& t) {
  std::u16string name = t.FunctionName();
  int32_t argCount = t.ArgumentCount();
  // The function table goes first, so a user-defined function cannot replace a built-in one of the
  // same name.
  const TCellFunctionData* data = TXlsFunction::GetData(name);
  std::unique_ptr<TBaseParsedToken> nameOperand;
  if (!data && !name.empty()) {
    // A user-defined call: the function's name becomes its first operand.
    int32_t index = -1;
    if (TUserDefinedFunctionContainer* udf = b.Xls->GetUserDefinedFunctionFromDisplayName(name)) {
      // The caller gives the display name, but the workbook entry is made under the function's own
      // name.
      name = udf->Function().Name();
      // The location decides the form of the name operand: an internal function is a name of this
      // workbook, an external one is reached through an extern-sheet entry. Both indexes are
      // 0-based here and stored with 1 added.
      if (udf->Location == TUserDefinedFunctionLocation::Internal) {
        b.Xls->EnsureAddInInternalName(name, false, index);
        nameOperand = std::make_unique<TNameToken>(0x23, index + 1);
      } else {
        int32_t externSheet = -1;
        b.Xls->EnsureAddInExternalName(name, externSheet, index);
        nameOperand = std::make_unique<TNameXToken>(0x39, externSheet, index + 1);
      }
    } else if (INameRecordList* names = b.Xls->GetNameRecordList();
               names && (index = names->GetNamedRangeIndex(name, 0, true)) >= 0 && names->GetNameIsAddin(index)) {
      // An add-in name the workbook already holds, as a call read from a file names it.
      nameOperand = std::make_unique<TNameToken>(0x23, index + 1);
    }
    if (nameOperand) {
      // The call itself is stored as the common user-defined function, with the name counted as
      // one more argument: two arguments become three operands.
      data = &TXlsFunction::GetData(UserDefinedFunctionIndex);
      ++argCount;
    }
  }
  if (!data) TVevMessages::ThrowException(FormulaErr::FunctionNotFound, {name, name});
  // A future function needs its add-in name present in the workbook. Only that presence matters,
  // so the index is not used.
  if (data->IsFuture()) {
    int32_t index = -1;
    b.Xls->EnsureAddInInternalName(data->FutureName(), true, index);
  }
  // Tested after the name has been counted, so a user-defined call may have at most 253 arguments
  // of its own and a built-in one 254. Throwing here is still covered by the smart pointer that
  // holds the name.
  if (argCount >= 255) TVevMessages::ThrowException(TooManyArguments, {name});
  // Read before release() empties the pointer, since Add needs to know it afterwards.
  const bool named = nameOperand != nullptr;
  // The name must be in place before the call is added, because the call takes its operands from
  // the top of the stack. Tokens 1, 2 become name, 1, 2, and the call then takes three.
  if (nameOperand) b.InsertBeforeOperands(nameOperand.release(), argCount - 1);
  // The fixed form 0x21 is used only when the function accepts exactly one argument count; a
  // future function takes 0x22 even then. GetRealPtg then adds the class of the function's return
  // type.
  const bool fixed = data->MinArgCount() == data->MaxArgCount() && !data->IsFuture();
  const int32_t id = TFormulaConvertTextToInternal::GetRealPtg(fixed ? 0x21 : 0x22, data->ReturnType());
  b.Add(TParsedTokenListBuilder::GetParsedFormula(static_cast<uint8_t>(id), data, static_cast<uint8_t>(argCount), b.Cache),
      argCount, TBuilder::TRole::Function, data, named);
}

std::unique_ptr<TParsedTokenList> TFormulaConverterTokenToInternal::Convert(TExcelFile* xls, const ITokenList& tokens) {
  // Tokens belong to the builder from here on, so an exception in any case below releases what was
  // built so far and nothing is returned.
  TBuilder b(xls);
  for (const std::unique_ptr<TToken>& owned : tokens) {
    const TToken* token = owned.get();
    if (!token) continue;
    switch (token->TokenType()) {
    case TTokenType::CellAddress: b.CellAddress(static_cast<const TTokenCellAddress&>(*token)); break;
    case TTokenType::RelativeCellAddress:
      b.RelativeCellAddress(static_cast<const TTokenRelativeCellAddress&>(*token));
      break;
    case TTokenType::CellRange: b.CellRange(static_cast<const TTokenCellRange&>(*token)); break;
    case TTokenType::RelativeCellRange: b.RelativeCellRange(static_cast<const TTokenRelativeCellRange&>(*token)); break;
    case TTokenType::Function: AddFunction(b, static_cast<const TTokenFunction&>(*token)); break;
    case TTokenType::Operator: {
      const TOperator op = static_cast<const TTokenOperator&>(*token).Operator;
      TBaseParsedToken* stored = TParsedTokenListBuilder::GetParsedOp(static_cast<uint8_t>(op));
      // A valid operator is answered with a shared token. Anything else is not an operator; it has
      // not reached the builder, so it is freed here before the value is refused.
      if (!stored->IsStatic()) {
        TBaseParsedToken::FreeToken(stored);
        TVevMessages::ThrowException(VevErr::ParameterInvalid, {u"Operator", static_cast<int32_t>(op)});
      }
      b.Add(stored, TBuilder::OperatorArity(op), TBuilder::TRole::ValueOp);
      break;
    }
    case TTokenType::RangeOp:
      // Range operators take the role RefOp, which lets SetClasses keep their operands as
      // references; with ValueOp, A1 in A1:B2 would be turned into a value.
      switch (static_cast<const TTokenRangeOp&>(*token).Operator) {
      case TRangeOp::Union: b.Add(TUnionToken::Instance(), 2, TBuilder::TRole::RefOp); break;
      case TRangeOp::Intersection: b.Add(TISectToken::Instance(), 2, TBuilder::TRole::RefOp); break;
      case TRangeOp::Range: b.Add(TRangeToken::Instance(), 2, TBuilder::TRole::RefOp); break;
      }
      break;
    case TTokenType::Whitespace: b.Whitespace(static_cast<const TTokenWhitespace&>(*token)); break;
    case TTokenType::Parenthesis: b.Add(TParenToken::Instance(), 1, TBuilder::TRole::Paren); break;
    case TTokenType::Name: {
      const auto& name = static_cast<const TTokenName&>(*token);
      // The name enters in reference class, 0x23 or 0x39, and SetClasses gives it the class its
      // place in the formula asks for.
      b.Add(b.NameToken(name.Name(), name.Sheet, name.ExternalFile), 0);
      break;
    }
    case TTokenType::Data: b.Data(static_cast<const TTokenData&>(*token)); break;
    case TTokenType::DataArray: b.DataArray(static_cast<const TTokenDataArray&>(*token)); break;
    case TTokenType::MissingArgument: b.Add(TMissingArgDataToken::Instance(), 0); break;
    case TTokenType::ReferenceError: b.ReferenceError(static_cast<const TTokenReferenceError&>(*token)); break;
    case TTokenType::StructuredReference:
      b.StructReference(static_cast<const TTokenStructuredReference&>(*token));
      break;
    case TTokenType::Unsupported:
      // Nothing stored can stand for it: refused rather than dropped.
      RaiseInvalid(u"Tokens", u"Unsupported");
    }
  }
  // Tokens left unconsumed are found only here, so success is not known before the last token has
  // been added.
  return b.Finish();
}

} // namespace sarvex
