#include "sarvex/formula/StructRefToken.h"

#include <array>
#include <utility>
#include <vector>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/formula/FormulaErrors.h"
#include "sarvex/formula/TableDefinition.h"

namespace sarvex {

namespace {

constexpr VevErr MissingClosingBracket{18};
constexpr VevErr ColumnDoesNotExist{197};

// The item specifiers in printing order with their flags.
constexpr std::array<std::pair<uint8_t, std::u16string_view>, 5> Specifiers{{
    {TStructRefArgs::All, u"#All"},
    {TStructRefArgs::Headers, u"#Headers"},
    {TStructRefArgs::Data, u"#Data"},
    {TStructRefArgs::Totals, u"#Totals"},
    {TStructRefArgs::ThisRow, u"#This Row"},
}};

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x00A0; }

std::u16string OpenBracket() { return std::u16string(TFormulaMessages::TokenString(TFormulaToken::OpenBracket)); }
std::u16string CloseBracket() { return std::u16string(TFormulaMessages::TokenString(TFormulaToken::CloseBracket)); }

// The table a reference names and the workbook and 1-based sheet that hold it; null when it is
// not available. ownWorkbook tells whether the reference points into the formula's workbook.
std::shared_ptr<TTableDefinition> FindTable(TExcelFile* xls, int32_t externIndex, const std::u16string& tableName,
                                            TExcelFile*& book, int32_t& sheet, bool& ownWorkbook) {
  book = nullptr;
  sheet = -1;
  ownWorkbook = externIndex < 0;
  if (!xls) return nullptr;
  book = xls;
  if (externIndex >= 0) {
    int32_t first = 0, last = 0;
    bool external = false;
    std::u16string file;
    xls->GetSheetsFromExternSheet(externIndex, first, last, external, file);
    ownWorkbook = !external;
    if (external) book = xls->GetSupportingFile(file);
  }
  if (!book || tableName.empty() || !book->HasTable(tableName)) return nullptr;
  sheet = book->GetTableSheet(tableName);
  return book->GetTable(tableName);
}

// Reads the arguments between the outer brackets. Columns may be written bare or in brackets of
// their own, in a list after the item specifiers and on either side of a ":" alike
// ("[#This Row],N", "[#Headers],[A]:B"); a bare text that is a column of the table as a whole
// stays that column.
class TArgsParser {
public:
  TArgsParser(const TTableDefinition* table, TExcelFile* book, int32_t sheet, const std::u16string& tableName,
              std::u16string_view text)
      : Table(table), Book(book), Sheet(sheet), TableName(tableName), Text(text),
        RefText(tableName + OpenBracket() + std::u16string(text) + CloseBracket()) {}

  TStructRefArgs Parse() {
    Args = TStructRefArgs::Create();
    Args.FirstColumnId = Table && Table->Get_ColumnCount() > 0 ? Table->ColumnFromPos(0).Id : -1;
    Args.LastColumnId =
        Table && Table->Get_ColumnCount() > 0 ? Table->ColumnFromPos(Table->Get_ColumnCount() - 1).Id : -1;
    if (Text.empty()) return Args;
    size_t i = 0;
    if (SkipSpaces(i)) Args.SpacesInside = true;
    if (i >= Text.size()) return Args;
    if (Text[i] == u'@') {
      Args.Items |= TStructRefArgs::ThisRow;
      ++i;
      SkipSpaces(i);
      if (i < Text.size() && Text[i] == u'[') List(i);
      else if (i < Text.size()) BareText(i);
      else RaiseUnexpected(u'@', i - 1);
    } else if (Text[i] == u'[' || Text[i] == u',' || Text[i] == u':') {
      // A separator can only stand between items: the list refuses it in place.
      List(i);
    } else {
      BareText(i);
    }
    if (IsSpace(Text.back())) Args.SpacesInside = true;
    return Args;
  }

private:
  bool SkipSpaces(size_t& i) const {
    const size_t start = i;
    while (i < Text.size() && IsSpace(Text[i])) ++i;
    return i > start;
  }

  // The bare item from i to the end without the white space after it, which belongs to the
  // reference as the white space before it does (an escaped unit stays).
  std::u16string_view Bare(size_t i) const {
    size_t end = i;
    for (size_t k = i; k < Text.size(); ++k) {
      if (Text[k] == u'\'' && k + 1 < Text.size()) end = ++k + 1;
      else if (!IsSpace(Text[k])) end = k + 1;
    }
    return Text.substr(i, end - i);
  }

  // Whether the text from i holds one of the characters that separate or bracket items,
  // unescaped: then it may be a list rather than one column.
  bool HoldsListCharacters(size_t i) const {
    for (size_t k = i; k < Text.size(); ++k) {
      if (Text[k] == u'\'') ++k;
      else if (Text[k] == u',' || Text[k] == u':' || Text[k] == u'[' || Text[k] == u']') return true;
    }
    return false;
  }

  // A text that does not open with a bracket: one column ("Col", "Unit Price"), or a list of
  // bare and bracketed items ("A:B", "N,[#Data]"). The whole text as a column of the table wins;
  // a list that does not read leaves the whole text as the column it was always read as.
  void BareText(size_t i) {
    const std::u16string_view bare = Bare(i);
    if (!HoldsListCharacters(i) || (Table && Table->ColumnFromName(Unescape(bare), Book, Sheet).Id > 0)) {
      Item(bare, false);
      return;
    }
    const TStructRefArgs before = Args;
    try {
      size_t k = i;
      FirstColumns = 0;
      List(k);
      // Two columns without a ":" between them are no list.
      if (FirstColumns <= 1) return;
    } catch (const ESarvexException&) {
    }
    Args = before;
    Item(bare, false);
  }

  [[noreturn]] void RaiseUnexpected(char16_t c, size_t at) const {
    TVevMessages::ThrowException(FormulaErr::UnexpectedChar,
                                 {std::u16string(1, c), static_cast<int32_t>(at + TableName.size() + 1), RefText});
  }

  static std::u16string Unescape(std::u16string_view s) {
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == u'\'' && i + 1 < s.size()) ++i;
      else if (s[i] == u'\'') continue;
      out += s[i];
    }
    return out;
  }

  // Items separated by "," and ":", each in brackets ("[Col]", escapes inside) or bare up to the
  // next separator or bracket, without the white space around it.
  void List(size_t& i) {
    // A ":" joins two columns: after an item specifier the range would have no first column.
    enum { None, AColumn, ASpecifier, Comma, Colon } previous = None;
    bool range = false;
    while (i < Text.size()) {
      const size_t start = i;
      SkipSpaces(i);
      if (i >= Text.size()) break;
      const char16_t c = Text[i];
      if (c == u',') {
        if (previous != AColumn && previous != ASpecifier) RaiseUnexpected(c, start);
        previous = Comma;
        ++i;
        if (i < Text.size() && IsSpace(Text[i])) Args.SpaceAfterComma = true;
      } else if (c == u':') {
        if (previous != AColumn || range) RaiseUnexpected(c, start);
        previous = Colon;
        range = true;
        ++i;
      } else if (c == u'[') {
        if (previous == AColumn || previous == ASpecifier) RaiseUnexpected(c, start);
        const size_t first = ++i;
        bool closed = false;
        for (; i < Text.size(); ++i) {
          if (Text[i] == u'\'') {
            if (++i >= Text.size()) break;
          } else if (Text[i] == u']') {
            closed = true;
            break;
          }
        }
        if (!closed) TVevMessages::ThrowException(MissingClosingBracket, {RefText});
        // "[]" names nothing: no column has an empty name.
        if (i == first) RaiseUnexpected(u']', i);
        previous = Item(Text.substr(first, i - first), range) ? AColumn : ASpecifier;
        ++i;
      } else if (c == u']') {
        RaiseUnexpected(c, i);
      } else {
        if (previous == AColumn || previous == ASpecifier) RaiseUnexpected(c, i);
        const size_t first = i;
        size_t end = i;
        for (; i < Text.size(); ++i) {
          const char16_t d = Text[i];
          if (d == u'\'' && i + 1 < Text.size()) end = ++i + 1;
          else if (d == u',' || d == u':' || d == u'[' || d == u']') break;
          else if (!IsSpace(d)) end = i + 1;
        }
        previous = Item(Text.substr(first, end - first), range) ? AColumn : ASpecifier;
      }
    }
  }

  // One item as written, escapes included: an item specifier when it opens with an unescaped
  // "#" ("#This Row", any case), else a column name. White space around a bracketed column name
  // is the reference's when the table has the name without it. Answers whether it was a column.
  bool Item(std::u16string_view raw, bool second) {
    const std::u16string item = Unescape(raw);
    if (const std::u16string_view written = Trimmed(raw); !written.empty() && written.front() == u'#') {
      const std::u16string lower = LowerCaseForHash(Trimmed(item));
      for (const auto& [flag, text] : Specifiers)
        if (lower == LowerCaseForHash(text)) {
          Args.Items |= flag;
          return false;
        }
    }
    std::u16string name = item;
    int32_t id = -1;
    if (Table) {
      id = Table->ColumnFromName(item, Book, Sheet).Id;
      if (id <= 0 && Trimmed(item).size() != item.size()) {
        const std::u16string trimmed(Trimmed(item));
        const int32_t trimmedId = Table->ColumnFromName(trimmed, Book, Sheet).Id;
        if (trimmedId > 0) id = trimmedId, name = trimmed;
      }
      if (id <= 0) TVevMessages::ThrowException(ColumnDoesNotExist, {item, RefText});
    }
    if (second) {
      Args.LastColumnId = id;
      Args.LastColumnName = name;
    } else {
      Args.FirstColumnId = id;
      Args.FirstColumnName = name;
      Args.LastColumnId = id;
      ++FirstColumns;
    }
    return true;
  }

  static std::u16string_view Trimmed(std::u16string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
  }

  const TTableDefinition* Table;
  TExcelFile* Book;
  int32_t Sheet;
  const std::u16string& TableName;
  std::u16string_view Text;
  std::u16string RefText;
  TStructRefArgs Args;
  int32_t FirstColumns = 0; // columns read outside a range's second place
};

} // namespace

bool TStructRefToken::ColumnNeedsOwnBrackets(std::u16string_view name) {
  // The characters that separate, bracket, escape or open items, and those of operators and
  // constants, as the spreadsheet application brackets them; white space at an end would be read
  // as the reference's, and a leading "@" as the current row.
  constexpr std::u16string_view special = u"\t\n\r,:.[]#'\"{}$^&*+=-></";
  if (name.empty()) return false;
  return IsSpace(name.front()) || IsSpace(name.back()) || name.front() == u'@' ||
         name.find_first_of(special) != std::u16string_view::npos;
}

std::u16string TStructRefToken::EscapeColumnName(std::u16string_view name, bool writingXlsx) {
  std::u16string out;
  for (const char16_t c : name) {
    if ((c == u'@' && !writingXlsx) || c == u'#' || c == u'\'' || c == u'[' || c == u']') out += u'\'';
    out += c;
  }
  return out;
}

TStructRefToken::TStructRefToken(TExcelFile* xls, bool readingXlsx, int32_t position, std::u16string_view formulaText,
                                 std::u16string argsText, std::u16string tableName, int32_t externIndex)
    : TBaseParsedToken(0), TableName(std::move(tableName)), ArgsText(std::move(argsText)), ExternIndex(externIndex) {
  // Read from XLSX the tables may come later: the names are kept now and the ids found once the
  // workbook is loaded.
  if (readingXlsx) Args = TArgsParser(nullptr, nullptr, -1, TableName, ArgsText).Parse();
  else Args = GetParsedArgs(xls, ExternIndex, TableName, ArgsText, position, formulaText);
}

TStructRefToken::TStructRefToken(TExcelFile* xls, int32_t externIndex, std::u16string tableName,
                                 const TStructRefArgs& args)
    : TBaseParsedToken(0), TableName(std::move(tableName)), ExternIndex(externIndex), Args(args) {
  TExcelFile* book = nullptr;
  int32_t sheet = -1;
  bool own = false;
  Args.FirstColumnId = Args.LastColumnId = -1;
  if (const auto table = FindTable(xls, ExternIndex, TableName, book, sheet, own)) {
    // The ids parsing the same text finds: no column is the whole width, one column both ends.
    const int32_t count = table->Get_ColumnCount();
    if (Args.FirstColumnName.empty()) {
      Args.FirstColumnId = count > 0 ? table->ColumnFromPos(0).Id : -1;
      Args.LastColumnId = count > 0 ? table->ColumnFromPos(count - 1).Id : -1;
    } else {
      Args.FirstColumnId = table->ColumnFromName(Args.FirstColumnName, book, sheet).Id;
      Args.LastColumnId = Args.LastColumnName.empty() ? Args.FirstColumnId
                                                      : table->ColumnFromName(Args.LastColumnName, book, sheet).Id;
    }
  }
}

bool TStructRefToken::Same(const TBaseParsedToken* other) const {
  if (!TBaseParsedToken::Same(other)) return false;
  const auto* o = static_cast<const TStructRefToken*>(other);
  return o->TableName == TableName && o->ExternIndex == ExternIndex && o->Args == Args;
}

TStructRefArgs TStructRefToken::GetParsedArgs(TExcelFile* xls, int32_t externIndex, const std::u16string& tableName,
                                              std::u16string_view argsText, int32_t position,
                                              std::u16string_view formulaText) {
  TExcelFile* book = nullptr;
  int32_t sheet = -1;
  bool own = false;
  const auto table = FindTable(xls, externIndex, tableName, book, sheet, own);
  if (!table && own && xls)
    TVevMessages::ThrowException(FormulaErr::TableDoesNotExist, {tableName, position, std::u16string(formulaText)});
  return TArgsParser(table.get(), book, sheet, tableName, argsText).Parse();
}

void TStructRefToken::EnsureArgsAfterReadingXlsx(TExcelFile* xls, const TPendingStructRef& pending) {
  TStructRefToken& token = *pending.Token;
  if (token.TableName.empty() && xls)
    xls->GetTableName(pending.FormulaSheet, pending.StartRow + 1, pending.StartCol + 1, token.TableName);
  TExcelFile* book = nullptr;
  int32_t sheet = -1;
  bool own = false;
  const auto table = FindTable(xls, token.ExternIndex, token.TableName, book, sheet, own);
  // Columns are matched against the stored names: header cells may not be loaded yet.
  token.Args = TArgsParser(table.get(), nullptr, -1, token.TableName, pending.ArgsText).Parse();
}

std::u16string TStructRefToken::GetArgsText(bool writingXlsx, TExcelFile* xls, bool& columnMissing) const {
  columnMissing = false;
  std::vector<std::u16string> pieces;
  for (const auto& [flag, text] : Specifiers)
    if (Args.Items & flag)
      // "@" stands for the current row only in front: beside other specifiers it is "#This Row".
      pieces.emplace_back(flag == TStructRefArgs::ThisRow && !writingXlsx && Args.Items == TStructRefArgs::ThisRow
                              ? std::u16string(u"@")
                              : std::u16string(text));
  const size_t specifierCount = pieces.size();
  size_t secondColumn = 0; // the position of the range's second column; 0 for none
  bool firstNeedsBrackets = false;
  if (!Args.FirstColumnName.empty()) {
    std::u16string first = Args.FirstColumnName, last = Args.LastColumnName;
    TExcelFile* book = nullptr;
    int32_t sheet = -1;
    bool own = false;
    std::shared_ptr<TTableDefinition> table;
    try {
      table = FindTable(xls, ExternIndex, TableName, book, sheet, own);
    } catch (const ESarvexException&) {
      table = nullptr;
    }
    if (table && Args.FirstColumnId >= 0) {
      const TTableColumnDefinition c1 = table->ColumnFromId(Args.FirstColumnId, book, sheet);
      if (c1.Id < 0) {
        columnMissing = true;
        return {};
      }
      first = c1.Name;
      if (!last.empty()) {
        const TTableColumnDefinition c2 = table->ColumnFromId(Args.LastColumnId, book, sheet);
        if (c2.Id < 0) {
          columnMissing = true;
          return {};
        }
        last = c2.Name;
      }
    }
    // A lone column stays bare only when its name reads back as itself, and not inside spaces
    // that a bare name would take for its own.
    firstNeedsBrackets = specifierCount == 0 && (Args.SpacesInside || ColumnNeedsOwnBrackets(first));
    pieces.push_back(EscapeColumnName(first, writingXlsx));
    if (!last.empty()) {
      pieces.push_back(EscapeColumnName(last, writingXlsx));
      secondColumn = pieces.size() - 1;
    }
  }
  const auto bracketed = [](const std::u16string& s) { return OpenBracket() + s + CloseBracket(); };
  std::u16string out;
  bool firstBracketed = false;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::u16string& piece = pieces[i];
    if (i == 0) {
      firstBracketed = firstNeedsBrackets;
      out = firstBracketed ? bracketed(piece) : piece;
      continue;
    }
    if (i == 1 && !firstBracketed && pieces[0] != u"@") out = bracketed(out);
    if (pieces[i - 1] == u"@") {
      // "@[Col]": no separator after the current-row mark.
    } else if (i == secondColumn) {
      out += TFormulaMessages::TokenString(TFormulaToken::RangeSep);
    } else {
      out += Args.SpaceAfterComma ? u", " : u",";
    }
    out += bracketed(piece);
  }
  if (Args.SpacesInside) out = u" " + out + u" ";
  return out;
}

std::u16string TStructRefToken::GetText(bool writingXlsx, TExcelFile* xls, bool withTableName) const {
  bool columnMissing = false;
  const std::u16string args = GetArgsText(writingXlsx, xls, columnMissing);
  if (columnMissing) return std::u16string(TFormulaMessages::ErrString(TVevFormulaErrorValue::ErrRef));
  const std::u16string table = withTableName ? TableName : std::u16string();
  if (args.find_first_not_of(u' ') == std::u16string::npos) return table + OpenBracket() + CloseBracket();
  return table + OpenBracket() + args + CloseBracket();
}

bool TStructRefToken::ShortFormAt(TExcelFile* xls, int32_t row, int32_t col) const {
  if (!TableNameImplied || ExternIndex >= 0 || !xls || TableName.empty() || !xls->HasTable(TableName)) return false;
  const std::shared_ptr<TTableDefinition> table = xls->GetTable(TableName);
  if (!table) return false;
  const TXlsCellRange& range = table->Get_Range();
  return row + 1 >= range.Top && row + 1 <= range.Bottom && col + 1 >= range.Left && col + 1 <= range.Right;
}

TFormulaValue TStructRefToken::EvaluateRef(TExcelFile* xls, int32_t row) {
  TExcelFile* book = nullptr;
  int32_t sheet = -1;
  bool own = false;
  const TFormulaValue na(TVevFormulaErrorValue::ErrNA), ref(TVevFormulaErrorValue::ErrRef);
  std::shared_ptr<TTableDefinition> table = FindTable(xls, ExternIndex, TableName, book, sheet, own);
  if (!book || !table) return na;
  const TXlsCellRange& range = table->Get_Range();
  const bool header = table->Get_HasHeaderRow(), totals = table->Get_HasTotalsRow();
  uint8_t items = Args.Items;
  if ((items & (TStructRefArgs::All | TStructRefArgs::Headers | TStructRefArgs::Data | TStructRefArgs::Totals |
                TStructRefArgs::ThisRow)) == 0)
    items = TStructRefArgs::Data;
  const int32_t firstData = range.Top + (header ? 1 : 0), lastData = range.Bottom - (totals ? 1 : 0);
  int32_t top = 0, bottom = 0;
  if (items & TStructRefArgs::All) {
    top = range.Top;
    bottom = range.Bottom;
  } else if (items & TStructRefArgs::Data) {
    top = (items & TStructRefArgs::Headers) ? range.Top : firstData;
    bottom = (items & TStructRefArgs::Totals) ? range.Bottom : lastData;
  } else if (items & TStructRefArgs::Headers) {
    if (!header) return ref;
    top = bottom = range.Top;
  } else if (items & TStructRefArgs::Totals) {
    if (!totals) return ref;
    top = bottom = range.Bottom;
  } else {
    const int32_t current = row + 1;
    if (current < firstData || current > lastData) return TFormulaValue(TVevFormulaErrorValue::ErrValue);
    top = bottom = current;
  }
  if (Args.FirstColumnId < 0)
    Args.FirstColumnId = !Args.FirstColumnName.empty() ? table->ColumnFromName(Args.FirstColumnName, book, sheet).Id
                         : table->Get_ColumnCount() > 0 ? table->ColumnFromPos(0).Id
                                                        : -1;
  if (Args.LastColumnId < 0)
    Args.LastColumnId = !Args.LastColumnName.empty()  ? table->ColumnFromName(Args.LastColumnName, book, sheet).Id
                        : !Args.FirstColumnName.empty() ? Args.FirstColumnId
                        : table->Get_ColumnCount() > 0  ? table->ColumnFromPos(table->Get_ColumnCount() - 1).Id
                                                        : -1;
  const int32_t left = table->ColumnInGridFromId(Args.FirstColumnId);
  const int32_t right = table->ColumnInGridFromId(Args.LastColumnId);
  if (left < 0 || right < 0) return ref;
  return TFormulaValue(TAddress::Create(book, sheet, top, left), TAddress::Create(book, sheet, bottom, right), true);
}

} // namespace sarvex
