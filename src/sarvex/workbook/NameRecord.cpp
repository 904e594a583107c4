/*
 * Reads, copies, adjusts and writes defined names with their comments. A name's formula is held
 * either as the raw bytes of the record or as parsed tokens in FFormula; once tokens exist they
 * are what counts. Edits for inserted, moved or copied cells work on tokens alone, so ParseFormula
 * has to run before them, while saving accepts both forms. CalcRC evaluates the tokens as a
 * reference to find the cells a name stands for. The size methods must stay in step with the
 * methods that build the bodies.
 */
#include "sarvex/workbook/NameRecord.h"

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/VevStringComparer.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/records/ExcelString.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/workbook/DeletedRanges.h"
#include "sarvex/workbook/References.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/StructRefAreas.h"
#include "sarvex/workbook/TokenManipulator.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

constexpr XlsErr ErrTooManySheets{51};
// Bytes before the name: flags 2, shortcut 1, name length 1, formula size 2, two bytes not read,
// scope 2 and four text lengths of 1 each, 14 in all.
constexpr int32_t FixedSize = 14;

// The sum is taken in 64 bits, so a large count cannot wrap around and pass. CreateFromBiff8
// catches the error for the name and the texts, to say which of them ran over.
void Need(std::span<const uint8_t> data, int64_t pos, int64_t count) {
  if (pos < 0 || count < 0 || pos + count > static_cast<int64_t>(data.size())) throw ERangeError(u"Range check error");
}

// count characters after the option byte at pos; pos moves past them.
std::u16string ReadChars(std::span<const uint8_t> data, int32_t& pos, int32_t count) {
  Need(data, pos, 1);
  const bool wide = (data[static_cast<size_t>(pos)] & 1) != 0;
  int64_t p = pos + 1;
  // The check precedes the allocation and the loop, which then indexes without further tests. Five
  // wide characters need 10 bytes, five narrow ones 5.
  Need(data, p, static_cast<int64_t>(count) * (wide ? 2 : 1));
  std::u16string text(static_cast<size_t>(count), u'\0');
  for (int32_t i = 0; i < count; ++i) {
    text[static_cast<size_t>(i)] = wide ? static_cast<char16_t>(data[p] | (data[p + 1] << 8)) : static_cast<char16_t>(data[p]);
    p += wide ? 2 : 1;
  }
  // The position is passed back only after a complete read; on an error the caller's value is
  // unchanged.
  pos = static_cast<int32_t>(p);
  return text;
}

// Option byte and characters, one byte each when every character fits.
int32_t CharsSize(std::u16string_view text) {
  // "Tax" takes 1 + 3 = 4 bytes, or 1 + 6 = 7 if one of its characters needs two bytes.
  // AppendChars must write exactly this many.
  return 1 + static_cast<int32_t>(text.size()) * (TExcelString::IsWide(text) ? 2 : 1);
}

// One wide character makes the whole text two bytes a character, low byte first, as ReadChars
// expects.
void AppendChars(std::vector<uint8_t>& out, std::u16string_view text) {
  const bool wide = TExcelString::IsWide(text);
  out.push_back(wide ? 1 : 0);
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c));
    if (wide) out.push_back(static_cast<uint8_t>(c >> 8));
  }
}

// Keeps the low 16 bits, low byte first.
void PutWord(std::vector<uint8_t>& out, int32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// The NAME body stores the lengths of the name and its texts in one byte, so an overlong text has
// to be refused before its length is cut down.
void CheckLength(std::u16string_view text) {
  if (text.size() > static_cast<size_t>(TNameRecord::MaxTextLength))
    TVevMessages::ThrowException(VevErr::NameTooLong, {TNameRecord::MaxTextLength});
}

bool IsShortcutLetter(std::u16string_view shortcut) {
  if (shortcut.size() != 1) return false;
  const char16_t c = shortcut[0];
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

TNameRecord::TNameRecord() = default;
TNameRecord::~TNameRecord() = default;

std::unique_ptr<TNameRecord> TNameRecord::CreateFromBiff8(int32_t id, std::span<const uint8_t> body,
                                                         bool* textsWithoutOptionBytes) {
  // Everything up to index 13 can be read without further checks after this.
  Need(body, 0, FixedSize);
  auto name = std::make_unique<TNameRecord>();
  name->FId = id;
  name->FOptionFlags = body[0] | (body[1] << 8);
  // A zero byte means no shortcut and leaves FShortcut empty.
  if (body[2] != 0) name->FShortcut = std::u16string(1, static_cast<char16_t>(body[2]));
  int32_t pos = FixedSize;
  const int32_t nameLength = body[3];
  try {
    if (nameLength > 0) name->FName = ReadChars(body, pos, nameLength);
  } catch (const ERangeError&) {
    throw ERangeError(u"the name runs past the record");
  }

  const int32_t formulaSize = body[4] | (body[5] << 8);
  const uint8_t textLengths[4] = {body[10], body[11], body[12], body[13]};
  const bool hasTexts = textLengths[0] || textLengths[1] || textLengths[2] || textLengths[3];
  // A body that ends with the name gives a name without a formula, whatever formula size it
  // states.
  if (static_cast<size_t>(pos) < body.size()) {
    if (static_cast<size_t>(pos) + static_cast<size_t>(formulaSize) > body.size())
      throw ERangeError(u"the formula runs past the record");
    name->FFormulaRpnSize = formulaSize;
    // Without optional texts everything after the name belongs to the formula (its extra data
    // included).
    const size_t end = hasTexts ? static_cast<size_t>(pos + formulaSize) : body.size();
    // The bytes kept may be longer than FFormulaRpnSize: with a stated size of 11 and 15 bytes
    // left, no texts following, all 15 are kept and the last 4 are the extra data. Nothing is
    // parsed here; ParseFormula or CopyTo does that later.
    name->FFormulaBytes.assign(body.begin() + pos, body.begin() + static_cast<std::ptrdiff_t>(end));
    pos = static_cast<int32_t>(end);
  }
  // The record counts sheets from 1 and uses 0 for the workbook, so 3 becomes sheet 2 and 0
  // becomes -1.
  name->FScopeSheet = static_cast<int32_t>(body[8] | (body[9] << 8)) - 1;
  std::u16string* texts[4] = {&name->FCustomMenu, &name->FDescription, &name->FHelpTopic, &name->FStatusBar};
  // Some writers (Apache POI) store the texts as 8-bit characters without their option bytes.
  // With its option bytes a text takes at least one byte more than its characters, so a rest of
  // exactly the characters' count can only be that form: its characters are read as the 8-bit
  // form of the option byte gives them, the low bytes of UTF-16.
  const size_t rest = body.size() - static_cast<size_t>(pos);
  const size_t charCount = static_cast<size_t>(textLengths[0]) + textLengths[1] + textLengths[2] + textLengths[3];
  // A description of 5 characters as the one text leaves 5 bytes in this form, but at least 6 with
  // its option byte.
  if (hasTexts && rest == charCount) {
    for (int i = 0; i < 4; ++i)
      for (int32_t c = 0; c < textLengths[i]; ++c) texts[i]->push_back(static_cast<char16_t>(body[static_cast<size_t>(pos++)]));
    if (textsWithoutOptionBytes) *textsWithoutOptionBytes = true;
    return name;
  }
  static constexpr const char16_t* TextNames[4] = {u"custom menu text", u"description", u"help topic",
                                                   u"status bar text"};
  for (int i = 0; i < 4; ++i) {
    // A body that ends early leaves the remaining texts empty; an error is raised just for a text
    // that starts and is then cut off.
    if (static_cast<size_t>(pos) >= body.size() || textLengths[i] == 0) continue;
    try {
      *texts[i] = ReadChars(body, pos, textLengths[i]);
    } catch (const ERangeError&) {
      throw ERangeError(u"the " + std::u16string(TextNames[i]) + u" runs past the record");
    }
  }
  return name;
}

std::unique_ptr<TNameRecord> TNameRecord::Create(const TXlsNamedRange& range, TExcelFile* xls, TWorkbookGlobals*) {
  auto name = std::make_unique<TNameRecord>();
  name->FFormula = range.GetFormulaData(xls, 1);
  name->FOptionFlags = range.OptionFlags;
  // NameSheetIndex counts from 1 with 0 for the workbook, which gives -1 here.
  name->FScopeSheet = range.NameSheetIndex - 1;
  name->FName = range.Name;
  name->FComment = range.Comment;
  return name;
}

// Takes over the formula and stores the fields unchecked; text lengths are not tested until
// BuildBody and BuildCommentBody.
std::unique_ptr<TNameRecord> TNameRecord::Create(int32_t id, std::unique_ptr<TParsedTokenList> formula,
                                                 int32_t optionFlags, std::u16string name, std::u16string shortcut,
                                                 int32_t scopeSheet, std::u16string customMenu,
                                                 std::u16string description, std::u16string helpTopic,
                                                 std::u16string statusBar, std::u16string comment) {
  auto record = std::make_unique<TNameRecord>();
  record->FId = id;
  record->FFormula = std::move(formula);
  record->FOptionFlags = optionFlags;
  record->FName = std::move(name);
  record->FShortcut = std::move(shortcut);
  record->FScopeSheet = scopeSheet;
  record->FCustomMenu = std::move(customMenu);
  record->FDescription = std::move(description);
  record->FHelpTopic = std::move(helpTopic);
  record->FStatusBar = std::move(statusBar);
  record->FComment = std::move(comment);
  return record;
}

// The raw bytes are dropped with the old formula. Otherwise setting null would bring them back, as
// the saving methods fall back on them when there are no tokens.
void TNameRecord::Set_Formula(std::unique_ptr<TParsedTokenList> formula) {
  FFormula = std::move(formula);
  FFormulaBytes.clear();
  FFormulaRpnSize = 0;
}

// Name and scope are set and the rest keeps its defaults. Without a formula, CalcRC gives -1
// throughout.
std::unique_ptr<TNameRecord> TNameRecord::CreateTempName(std::u16string_view name, int32_t scopeSheet) {
  auto record = std::make_unique<TNameRecord>();
  record->FName = name;
  record->FScopeSheet = scopeSheet;
  return record;
}

// The name belongs to the workbook. With withError its formula is a single #NAME? token; otherwise
// it has neither tokens nor bytes, and Get_HasFormulaData is false.
std::unique_ptr<TNameRecord> TNameRecord::CreateAddin(std::u16string_view name, bool withError) {
  auto record = std::make_unique<TNameRecord>();
  record->FName = name;
  record->FScopeSheet = -1;
  if (withError) {
    record->FOptionFlags = 0x000B;
    TParsedTokenList::TTokenArray tokens;
    tokens.push_back(new TErrDataToken(TVevFormulaErrorValue::ErrName));
    record->FFormula = std::make_unique<TParsedTokenList>(std::move(tokens));
  } else {
    record->FOptionFlags = 0x000E;
  }
  return record;
}

// Copies all but the formula, in either of its forms. A field added to the class must be added
// here too, or both ways of copying lose it.
void TNameRecord::CopyFieldsTo(TNameRecord& target) const {
  target.FId = FId;
  target.FName = FName;
  target.FOptionFlags = FOptionFlags;
  target.FComment = FComment;
  target.Position = Position;
  target.FShortcut = FShortcut;
  target.FScopeSheet = FScopeSheet;
  target.FCustomMenu = FCustomMenu;
  target.FDescription = FDescription;
  target.FHelpTopic = FHelpTopic;
  target.FStatusBar = FStatusBar;
  target.MadeForFormula = MadeForFormula;
  target.Placeholder = Placeholder;
}

std::unique_ptr<TNameRecord> TNameRecord::CopyWithoutFormulaData() const {
  auto copy = std::make_unique<TNameRecord>();
  CopyFieldsTo(*copy);
  return copy;
}

// Keeps the scope and the form of the formula: raw bytes are copied as bytes, tokens are cloned.
std::unique_ptr<TBaseRecord> TNameRecord::DoCopyTo(TSheetInfo* sheetInfo) const {
  auto copy = CopyWithoutFormulaData();
  copy->FFormulaBytes = FFormulaBytes;
  copy->FFormulaRpnSize = FFormulaRpnSize;
  const bool otherWorkbook = sheetInfo && sheetInfo->DiffWorkbook();
  // Tokens going to another workbook are cloned with that workbook's function cache; within the
  // same workbook no cache is passed.
  TFunctionCache* cache = otherWorkbook && sheetInfo->DestGlobals ? sheetInfo->DestGlobals->FunctionCache.get() : nullptr;
  if (FFormula) copy->FFormula.reset(FFormula->Clone(otherWorkbook, cache));
  return copy;
}

// Unlike DoCopyTo, gives the copy a new scope and tokens even when this name still holds raw
// bytes, since the offsets can be applied to tokens alone. This name itself stays unparsed.
std::unique_ptr<TNameRecord> TNameRecord::CopyTo(int32_t newScope, int32_t rowOffset, int32_t colOffset,
                                                 TSheetInfo& sheetInfo) const {
  auto copy = CopyWithoutFormulaData();
  copy->FScopeSheet = newScope;
  TWorkbookGlobals* source = sheetInfo.SourceGlobals;
  // Without a destination the copy stays in the source workbook and uses its function cache.
  TWorkbookGlobals* dest = sheetInfo.DestGlobals ? sheetInfo.DestGlobals : source;
  TFunctionCache* cache = dest ? dest->FunctionCache.get() : nullptr;
  if (FFormula) {
    copy->FFormula.reset(FFormula->Clone(sheetInfo.DiffWorkbook(), cache));
  } else if (FFormulaRpnSize > 0) {
    // Read as the source workbook wrote it: its names tell which add-in calls are newer functions.
    bool hasSubtotal = false, hasAggregate = false;
    copy->FFormula = TTokenManipulator::CreateFromBiff8(source ? source->Names.get() : nullptr, -1, -1, cache, true,
                                                        FFormulaBytes, 0, FFormulaRpnSize, hasSubtotal, hasAggregate);
  }
  if (copy->FFormula && copy->FFormula->Count() > 0) copy->ArrangeCopyRange(rowOffset, colOffset, sheetInfo);
  return copy;
}

void TNameRecord::ParseFormula(INameRecordList* names, TFunctionCache* cache) {
  // A second call does nothing. A name without a formula gets an empty token list rather than
  // null, so it too counts as parsed from then on.
  if (FFormula) return;
  bool hasSubtotal = false, hasAggregate = false;
  FFormula = FFormulaRpnSize > 0 ? TTokenManipulator::CreateFromBiff8(names, -1, -1, cache, true, FFormulaBytes, 0,
                                                                      FFormulaRpnSize, hasSubtotal, hasAggregate)
                                 : std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{});
  // Cleared after the parse has succeeded; if it raises an error, the name still has its bytes.
  FFormulaBytes.clear();
  FFormulaRpnSize = 0;
}

// Runs one change on the tokens. A name that is still unparsed or has an empty formula is skipped
// without notice, so its references do not follow the change.
template <class F> void TNameRecord::Adjust(F&& adjust) {
  if (!FFormula || FFormula->Count() == 0) return;
  try {
    adjust(*FFormula);
  } catch (const ETokenException& e) {
    // The token error does not tell where the token stands; the new message adds the name it
    // belongs to.
    XlsMessages::ThrowException(XlsErr::ErrBadName, {FName, e.Token()});
  }
}

namespace {
// A name belongs to no sheet: only its references to the changed sheet follow a change.
struct TNoFormulaSheet {
  // Sets the formula's sheet to -1 for the lifetime of the object. The destructor puts the old
  // value back also when Adjust raises an error, which matters because the caller goes on using
  // the same sheet info.
  explicit TNoFormulaSheet(TSheetInfo& info) : Info(info), Saved(info.SourceFormulaSheet) {
    info.SourceFormulaSheet = -1;
  }
  ~TNoFormulaSheet() { Info.SourceFormulaSheet = Saved; }
  // A copy would restore the saved value a second time, perhaps after someone else had changed it.
  TNoFormulaSheet(const TNoFormulaSheet&) = delete;
  TNoFormulaSheet& operator=(const TNoFormulaSheet&) = delete;
  TSheetInfo& Info;
  int32_t Saved;
};
} // namespace

void TNameRecord::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                     TSheetInfo& sheetInfo) {
  // Must be alive while Adjust runs, so it needs a name; a temporary would restore the sheet at
  // once.
  TNoFormulaSheet noSheet(sheetInfo);
  Adjust([&](TParsedTokenList& tokens) {
    // The row and column offsets are 0: references are shifted for the inserted cells but not
    // moved as a copy would be. The -1, -1 stands in for the formula's own cell, which a name
    // lacks.
    TTokenManipulator::ArrangeInsertAndCopyRange(tokens, range, -1, -1, rowCount, colCount, 0, 0, sheetInfo, true,
                                                 nullptr);
  });
}

void TNameRecord::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  TNoFormulaSheet noSheet(sheetInfo);
  Adjust([&](TParsedTokenList& tokens) {
    TTokenManipulator::ArrangeMoveRange(tokens, range, -1, -1, newRow, newCol, sheetInfo, nullptr);
  });
}

void TNameRecord::ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) {
  // The reverse of ArrangeInsertRange: an empty range and zero counts insert nothing, so the
  // offsets do the work. SourceFormulaSheet is left as the caller set it.
  Adjust([&](TParsedTokenList& tokens) {
    TTokenManipulator::ArrangeInsertAndCopyRange(tokens, TXlsCellRange(-1, -1, -1, -1), -1, -1, 0, 0, rowOffset,
                                                 colOffset, sheetInfo, true, nullptr);
  });
}

TNameRecord& TNameRecord::ArrangeCopySheet(TSheetInfo& sheetInfo) {
  // References are changed before the scope, so an error raised here leaves the old scope in
  // place. The scope is set even when there is no formula to change.
  Adjust([&](TParsedTokenList& tokens) { TTokenManipulator::ArrangeInsertSheets(tokens, sheetInfo); });
  FScopeSheet = sheetInfo.InsSheet;
  return *this;
}

void TNameRecord::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  // Unparsed formulas report nothing to deletedRanges.
  if (FFormula) TTokenManipulator::UpdateDeletedRanges(*FFormula, deletedRanges);
}

namespace {

// One area of a reference value: its sheets (0-based, first to last) and cells.
struct TRefArea {
  int32_t FirstSheet;
  int32_t LastSheet;
  TXlsCellRange Cells;
};

// A name's formula evaluated as a reference: references, 3-D references, parentheses, spaces and
// the reference operators (union, intersection, range). Nothing else is a reference; false then.
bool EvaluateAsReference(const TParsedTokenList& formula, int32_t scopeSheet, const TReferences* references,
                         std::vector<TRefArea>& result) {
  // The tokens come in postfix order: a reference pushes a list with one area, and an operator
  // replaces the two topmost lists with its result. For A1:B2,D4 two lists are pushed and the
  // union leaves one list of two areas.
  std::vector<std::vector<TRefArea>> stack;
  const auto sheetsOf = [&](const TBaseParsedToken& token, int32_t& first, int32_t& last) {
    const int32_t xs = token.Get_ExternSheet();
    // Fails for a missing reference table, an index outside it and a reference into another
    // workbook.
    if (!references || xs < 0 || xs >= references->Get_ExternRefsCount() || !references->IsLocalSheet(xs)) return false;
    const TSheetRange sheets = references->GetAllSheets(xs);
    first = sheets.FirstSheet;
    last = sheets.LastSheet;
    // Both sheets must be real ones in ascending order; negative values and those from BookItself
    // up are refused.
    return first >= 0 && last >= first && last < TExternRefList::BookItself;
  };
  for (int32_t i = 0; i < formula.Count(); ++i) {
    const TBaseParsedToken* token = formula.GetToken(i);
    const int32_t base = token->GetBaseId();
    switch (base) {
    // These push no value of their own; the tokens they enclose are evaluated where they stand.
    case 0x15: case 0x26: case 0x27: case 0x28: case 0x29: continue; // parentheses, memory wrappers
    case 0x19:
      // Spaces do not alter the value; another attribute token ends the evaluation.
      if (dynamic_cast<const TAttrSpaceToken*>(token)) continue;
      return false;
    case 0x24: case 0x25: case 0x3A: case 0x3B: {
      // A reference without a sheet is taken to lie on the sheet the name is scoped to. In a name
      // of the workbook that is -1, and the formula is refused below.
      int32_t first = scopeSheet, last = scopeSheet;
      if ((base == 0x3A || base == 0x3B) && !sheetsOf(*token, first, last)) return false;
      if (first < 0) return false;
      TXlsCellRange cells;
      if (const auto* area = dynamic_cast<const TAreaToken*>(token)) {
        // Relative corners depend on a cell that a name does not have.
        if (area->Get_CanHaveRelativeOffsets() && !(area->Row1Abs && area->Row2Abs && area->Col1Abs && area->Col2Abs))
          return false;
        cells = TXlsCellRange(area->GetRow1(0), area->GetCol1(0), area->GetRow2(0), area->GetCol2(0));
      } else if (const auto* ref = dynamic_cast<const TRefToken*>(token)) {
        if (ref->Get_CanHaveRelativeOffsets() && !(ref->RowAbs && ref->ColAbs)) return false;
        // A single cell becomes an area with equal corners, so the operators need no case for it.
        cells = TXlsCellRange(ref->GetRow1(0), ref->GetCol1(0), ref->GetRow1(0), ref->GetCol1(0));
      } else {
        return false;
      }
      stack.push_back({TRefArea{first, last, cells}});
      continue;
    }
    case 0x0F: case 0x10: case 0x11: {
      // An operator without two operands means a malformed formula; the test also protects the
      // access to the stack below.
      if (stack.size() < 2) return false;
      // The topmost list is the right operand. It is moved out before the pop destroys it, while
      // the left one stays on the stack and receives the result.
      std::vector<TRefArea> right = std::move(stack.back());
      stack.pop_back();
      std::vector<TRefArea>& left = stack.back();
      if (base == 0x10) {
        // A union accepts different sheets and keeps duplicates and overlaps.
        left.insert(left.end(), right.begin(), right.end());
        continue;
      }
      // Intersection and range need one area on the same sheets on either side.
      if (left.size() != 1 || right.size() != 1 || left[0].FirstSheet != right[0].FirstSheet ||
          left[0].LastSheet != right[0].LastSheet)
        return false;
      const TXlsCellRange& a = left[0].Cells;
      const TXlsCellRange& b = right[0].Cells;
      // The range operator takes the box around both areas: A1:B2 with D4 gives A1:D4. The
      // intersection takes the larger start and the smaller end: A1:C3 with B2:D4 gives B2:C3.
      TXlsCellRange joined = base == 0x11 ? TXlsCellRange(std::min(a.Top, b.Top), std::min(a.Left, b.Left),
                                                          std::max(a.Bottom, b.Bottom), std::max(a.Right, b.Right))
                                          : TXlsCellRange(std::max(a.Top, b.Top), std::max(a.Left, b.Left),
                                                          std::min(a.Bottom, b.Bottom), std::min(a.Right, b.Right));
      // Areas that do not meet end here: A1 and C3 give a top of 2 and a bottom of 0.
      if (joined.Top > joined.Bottom || joined.Left > joined.Right) return false; // #NULL!
      left[0].Cells = joined;
      continue;
    }
    // One token of another kind, such as a function or a constant, makes the whole formula no
    // reference.
    default: return false;
    }
  }
  // An empty formula leaves the stack empty and operands without an operator leave several lists;
  // neither is a reference.
  if (stack.size() != 1) return false;
  result = std::move(stack.back());
  return true;
}

} // namespace

void TNameRecord::CalcRC(const TWorkbookGlobals& globals, int32_t& sheet, int32_t& row1, int32_t& col1,
                         int32_t& row2, int32_t& col2) const {
  // Set first, so each early return below reports "no reference" as -1 in all five values. An
  // unparsed formula is reported the same way.
  sheet = row1 = col1 = row2 = col2 = -1;
  std::vector<TRefArea> areas;
  if (!FFormula || !EvaluateAsReference(*FFormula, FScopeSheet, globals.References.get(), areas)) return;
  // One cell or one area of one sheet; several areas, or an area across sheets, give nothing.
  if (areas.size() != 1 || areas[0].FirstSheet != areas[0].LastSheet) return;
  sheet = areas[0].FirstSheet;
  row1 = areas[0].Cells.Top;
  col1 = areas[0].Cells.Left;
  row2 = areas[0].Cells.Bottom;
  col2 = areas[0].Cells.Right;
}

int32_t TNameRecord::RefersToSheet(const TWorkbookGlobals& globals) const {
  int32_t sheet = -1, r1 = -1, c1 = -1, r2 = -1, c2 = -1;
  CalcRC(globals, sheet, r1, c1, r2, c2);
  // Gives -1 also for several areas and for an area across sheets, as CalcRC does.
  return sheet;
}

void TNameRecord::Set_Name(std::u16string_view value) {
  // A value the comparer takes as equal leaves the stored spelling untouched.
  if (TVevIStringComparer::Ordinal()->EqualsText(FName, value)) return;
  FName = value;
}

bool TNameRecord::HasExternRefs(const IReferences* references) const {
  // Looks at tokens alone, so an unparsed name gives false whatever its bytes refer to.
  return FFormula && TTokenManipulator::HasExternLinks(*FFormula, references);
}

bool TNameRecord::Get_HasFormulaData() const {
  // Parsed tokens decide even when the list is empty; the raw size counts just for a name not yet
  // parsed.
  if (FFormula) return FFormula->Count() > 0;
  return FFormulaRpnSize > 0;
}

void TNameRecord::ArrangeInsertSheets(int32_t firstSheet, int32_t count) {
  // A workbook name has scope -1, which is below a valid firstSheet and so stays. Inserting one
  // sheet at 1 turns scope 2 into 3 and leaves scope 0 alone.
  if (FScopeSheet < firstSheet || FScopeSheet == 0xFFFF) return;
  FScopeSheet += count;
  if (FScopeSheet > MaxScopeSheet) XlsMessages::ThrowException(ErrTooManySheets, {FScopeSheet, MaxScopeSheet});
}

// ---- saving

std::vector<uint8_t> TNameRecord::FormulaData(INameRecordList* names, int32_t& rpnLength) const {
  // An unparsed formula goes out byte for byte as it was read. rpnLength is returned apart from
  // the bytes because they may include extra data that the formula size in the record must not
  // count.
  if (!FFormula) {
    rpnLength = FFormulaBytes.empty() ? 0 : FFormulaRpnSize;
    return FFormulaBytes;
  }
  rpnLength = 0;
  if (FFormula->Count() == 0) return {};
  // The workbook's globals are reached through the name list; with another kind of list, or none,
  // the areas helper gets null.
  const auto* list = dynamic_cast<const TNameRecordList*>(names);
  TStructRefAreas areas(list ? list->Get_Globals() : nullptr, -1, true);
  return TFormulaConvertInternalToBiff8::GetTokenData(names, *FFormula, TFormulaType::Name, rpnLength, &areas);
}

// Must give the length of what FormulaData returns, in each of its three cases, without building
// it.
int32_t TNameRecord::FormulaSize() const {
  if (!FFormula) return static_cast<int32_t>(FFormulaBytes.size());
  if (FFormula->Count() == 0) return 0;
  return TTokenManipulator::TotalSizeWithArray(*FFormula, TFormulaType::Name);
}

int32_t TNameRecord::TotalSizeNoHeaders() const {
  // Mirrors BuildBody: the name counts its option byte even when it is empty, while an empty text
  // takes no bytes at all.
  int32_t size = FixedSize + FormulaSize() + CharsSize(FName);
  for (const std::u16string* text : {&FCustomMenu, &FDescription, &FHelpTopic, &FStatusBar})
    if (!text->empty()) size += CharsSize(*text);
  return size;
}

int32_t TNameRecord::CommentRecordSize() const {
  if (FComment.empty()) return 0;
  const std::u16string_view comment = std::u16string_view(FComment).substr(0, MaxTextLength);
  // Record header 4, fixed part 16, then both texts: the name "Tax" with the comment "Rate" gives
  // 4 + 16 + 4 + 5 = 29.
  return 4 + 16 + CharsSize(FName) + CharsSize(comment);
}

int32_t TNameRecord::TotalSize() const { return TotalSizeNoHeaders() + 4 + CommentRecordSize(); }

std::vector<uint8_t> TNameRecord::BuildBody(INameRecordList* names) const {
  CheckLength(FName);
  int32_t rpnLength = 0;
  // Built ahead of the body because its length is written before its bytes.
  const std::vector<uint8_t> formula = FormulaData(names, rpnLength);
  std::vector<uint8_t> body;
  PutWord(body, FOptionFlags);
  // A shortcut that is not a single Latin letter is saved as 0, which reads back as no shortcut.
  body.push_back(IsShortcutLetter(FShortcut) ? static_cast<uint8_t>(FShortcut[0]) : 0);
  body.push_back(static_cast<uint8_t>(FName.size()));
  PutWord(body, rpnLength);
  // Fills the two bytes at offset 6, which CreateFromBiff8 passes over.
  PutWord(body, 0);
  // Back to counting from 1: the workbook's -1 becomes 0.
  PutWord(body, FScopeSheet + 1);
  for (const std::u16string* text : {&FCustomMenu, &FDescription, &FHelpTopic, &FStatusBar}) {
    CheckLength(*text);
    body.push_back(static_cast<uint8_t>(text->size()));
  }
  // Name, formula, then the texts in the order of their lengths above; the reader finds each part
  // by where the one before it ends.
  AppendChars(body, FName);
  body.insert(body.end(), formula.begin(), formula.end());
  for (const std::u16string* text : {&FCustomMenu, &FDescription, &FHelpTopic, &FStatusBar})
    if (!text->empty()) AppendChars(body, *text);
  return body;
}

std::vector<uint8_t> TNameRecord::BuildCommentBody() const {
  CheckLength(FComment);
  std::vector<uint8_t> body;
  // The body opens with the record's own id and ten zero bytes, which puts the two lengths at
  // offsets 12 and 14, where TNameCmtRecord reads them.
  PutWord(body, TNameCmtRecord::RecordId);
  body.insert(body.end(), 10, 0);
  PutWord(body, static_cast<int32_t>(FName.size()));
  PutWord(body, static_cast<int32_t>(FComment.size()));
  AppendChars(body, FName);
  AppendChars(body, FComment);
  return body;
}

void TNameRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t) const {
  // Built whole before the header, which needs its size. Without globals there is no name list to
  // convert the formula with, and null is passed.
  const std::vector<uint8_t> body = BuildBody(saveData.Globals ? saveData.Globals->Names.get() : nullptr);
  dataStream.WriteHeader(static_cast<uint16_t>(FId), static_cast<uint16_t>(body.size()));
  dataStream.Write(body, static_cast<int32_t>(body.size()));
  // The comment has no place in the NAME record; it follows directly in a NAMECMT record that
  // repeats the name.
  if (FComment.empty()) return;
  const std::vector<uint8_t> comment = BuildCommentBody();
  dataStream.WriteHeader(TNameCmtRecord::RecordId, static_cast<uint16_t>(comment.size()));
  dataStream.Write(comment, static_cast<int32_t>(comment.size()));
}

// ---- NAMECMT

TNameCmtRecord::TNameCmtRecord(std::span<const uint8_t> body) {
  // The first 12 bytes are skipped unread. Both lengths count characters, not bytes, so the
  // comment's start is known only after the name is read: an 8-bit "Tax" ends at 16 + 4 = 20.
  Need(body, 0, 16);
  const int32_t nameLength = body[12] | (body[13] << 8);
  const int32_t commentLength = body[14] | (body[15] << 8);
  int32_t pos = 16;
  Name = ReadChars(body, pos, nameLength);
  Comment = ReadChars(body, pos, commentLength);
}

} // namespace sarvex
