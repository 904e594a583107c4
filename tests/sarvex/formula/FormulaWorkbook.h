/*
 * Answers the lookups that formula reading and printing make, from public containers that tests
 * may fill directly. The workbook is its own name list, so names added during a parse are found by
 * later lookups. Names and extern sheets are referred to by position, and the methods here only
 * append to those lists, which keeps indexes already stored in tokens valid. Names are compared in
 * upper case. Mind the bases: sheets are 1-based in names and in most calls, but 0-based in
 * extern-sheet entries.
 */
#pragma once
// A workbook for the formula tests: a function cache, defined names (global or local to a
// sheet), an extern-sheet table over its own sheets and other books, add-in names, tables and
// user-defined functions, all in memory.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../core/FakeWorkbook.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/UserDefinedFunction.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/INameRecordList.h"
#include "sarvex/formula/TableDefinition.h"
#include "sarvex/formula/XlsNamedRange.h"

namespace sarvex::test {

class TTestUdf : public TUserDefinedFunction {
public:
  using TUserDefinedFunction::TUserDefinedFunction;
  // Returns an empty value, since the tests here need the function to be found by name and not to
  // compute anything.
  TFormulaValue Evaluate(TUdfEventArgs&, std::span<const TFormulaValue>) override { return {}; }
};

class TFormulaWorkbook : public TFakeWorkbook, public INameRecordList {
public:
  struct TName {
    std::u16string Name;
    int32_t Sheet = 0; // 0 global, else 1-based
  };
  struct TExternSheet {
    std::u16string Book; // empty for this workbook
    // 0-based positions in Sheets, unlike TName::Sheet. Tests also store markers such as 0xFFFF
    // and 0xFFFE here, which are no positions.
    int32_t First = 0, Last = 0;
    bool operator==(const TExternSheet&) const = default;
  };

  TFunctionCache Cache;
  std::vector<TName> Names;
  std::vector<TExternSheet> ExternSheets;
  std::vector<std::u16string> AddInNames;          // internal add-in names, in the name list too
  std::map<int32_t, std::vector<std::u16string>> ExternNames; // by extern sheet
  std::map<std::u16string, std::u16string> Tables; // name -> sheet name, for HasTable
  std::u16string TableAtCell;                       // what GetTableName answers
  std::map<std::u16string, std::unique_ptr<TUserDefinedFunctionContainer>> Udfs;
  bool AllowUnknown = false;

  static std::u16string Up(std::u16string_view s) { return String_ToUpperInvariant(s); }

  TCoreFunctionCache* Get_FunctionCache() override { return &Cache; }
  INameRecordList* GetNameRecordList() override { return this; }
  bool Get_AllowEnteringUnknownFunctionsAndNames() override { return AllowUnknown; }

  // A name local to the sheet wins over a global one with the same text. With Total global and
  // Local on sheet 2, asking for "local" on sheet 2 gives 1, and on sheet 1 gives -1. A sheet of 0
  // or less skips the local names.
  int32_t GetNamedRangeIndex(std::u16string_view name, int32_t sheet, bool alsoGlobal) override {
    for (size_t i = 0; i < Names.size(); ++i)
      if (Names[i].Sheet == sheet && sheet > 0 && Up(Names[i].Name) == Up(name)) return static_cast<int32_t>(i);
    if (alsoGlobal)
      for (size_t i = 0; i < Names.size(); ++i)
        if (Names[i].Sheet == 0 && Up(Names[i].Name) == Up(name)) return static_cast<int32_t>(i);
    return -1;
  }
  int32_t Get_NameCount() const override { return static_cast<int32_t>(Names.size()); }
  std::u16string GetNameText(int32_t index) const override { return Names.at(static_cast<size_t>(index)).Name; }
  bool GetNameIsAddin(int32_t index) const override {
    const std::u16string& name = Names.at(static_cast<size_t>(index)).Name;
    return std::any_of(AddInNames.begin(), AddInNames.end(), [&](const std::u16string& a) { return Up(a) == Up(name); });
  }
  bool RecoverInvalidFormulas = false;
  bool Get_RecoverInvalidFormulas() const override { return RecoverInvalidFormulas; }
  std::u16string Get_RecoveryFileName() const override { return u"formulas.xls"; }
  // Appends without looking for a duplicate; callers check first. Any sheet that isn't positive is
  // stored as 0, global.
  int32_t AddEmptyName(std::u16string_view name, int32_t sheet, int32_t) override {
    Names.push_back({std::u16string(name), sheet > 0 ? sheet : 0});
    return static_cast<int32_t>(Names.size() - 1);
  }
  // A name already in the list is reused, whatever its sheet, and isn't marked as an add-in. A new
  // one goes into both lists: AddInNames for GetNameIsAddin, Names for the index.
  void EnsureAddInInternalName(std::u16string_view name, bool, int32_t& index) override {
    for (size_t i = 0; i < Names.size(); ++i)
      if (Up(Names[i].Name) == Up(name)) {
        index = static_cast<int32_t>(i);
        return;
      }
    AddInNames.emplace_back(name);
    index = AddEmptyName(name, 0, 0);
  }
  void EnsureAddInExternalName(std::u16string_view name, int32_t& externSheet, int32_t& index) override {
    // All external add-in names share this one entry, and ExternNames tells them apart.
    externSheet = FindOrAdd({u"<addin>", 0, 0});
    index = EnsureExternName(externSheet, name);
  }
  int32_t EnsureExternName(int32_t externSheet, std::u16string_view name) override {
    auto& list = ExternNames[externSheet];
    for (size_t i = 0; i < list.size(); ++i)
      if (Up(list[i]) == Up(name)) return static_cast<int32_t>(i);
    list.emplace_back(name);
    return static_cast<int32_t>(list.size() - 1);
  }
  int32_t AddSheetRef(int32_t sheet) override { return FindOrAdd({u"", sheet - 1, sheet - 1}); }

  int32_t SheetOf(std::u16string_view text) {
    for (size_t i = 0; i < Sheets.size(); ++i)
      if (Up(Sheets[i]) == Up(text)) return static_cast<int32_t>(i);
    TVevMessages::ThrowException(VevErr::SheetDoesNotExist, {std::u16string(text)});
  }
  // "Sheet", "First:Last", "[Book]Sheet" or "[n]"; books are not checked.
  TExternSheet Resolve(std::u16string_view text) {
    // Checked before the colon, so a colon in the book part doesn't split it. The whole text is
    // kept, so each "[Book]Sheet" pair gets an entry of its own.
    if (!text.empty() && text.front() == u'[') return {std::u16string(text), 0, 0};
    const auto colon = text.find(u':');
    if (colon == std::u16string_view::npos) {
      // Empty text means the active sheet, which is 1-based, hence the - 1.
      const int32_t s = text.empty() ? ActiveSheet - 1 : SheetOf(text);
      return {u"", s, s};
    }
    return {u"", SheetOf(text.substr(0, colon)), SheetOf(text.substr(colon + 1))};
  }
  int32_t GetExternSheet(std::u16string_view sheetText, bool, bool, bool) override {
    return FindOrAdd(Resolve(sheetText));
  }
  int32_t GetExternSheet(std::u16string_view sheetText, bool, int32_t& sheetIndex, bool& isLocal, bool, bool, bool,
                         bool) override {
    TExternSheet e;
    try {
      e = Resolve(sheetText);
    } catch (const ESarvexException&) {
      // Unlike the overload above, an unknown sheet is reported as -1 and not thrown; isLocal and
      // sheetIndex then keep the values the caller gave them.
      return -1;
    }
    isLocal = e.Book.empty();
    sheetIndex = e.First;
    return FindOrAdd(e);
  }
  bool HasTable(std::u16string_view name) override {
    for (const auto& [n, s] : Tables)
      if (Up(n) == Up(name)) return true;
    return false;
  }
  void GetTableName(int32_t, int32_t, int32_t, std::u16string& name) override { name = TableAtCell; }
  // Definitions of the tables by name (columns, range); a listed table without one has none.
  std::map<std::u16string, std::shared_ptr<TTableDefinition>> TableDefs;
  // Returns a 1-based sheet, or -1 for an unknown table. A table listed on a sheet that doesn't
  // exist makes SheetOf throw.
  int32_t GetTableSheet(std::u16string_view name) override {
    for (const auto& [n, s] : Tables)
      if (Up(n) == Up(name)) return SheetOf(s) + 1;
    return -1;
  }
  std::shared_ptr<TTableDefinition> GetTable(std::u16string_view name) override {
    for (const auto& [n, def] : TableDefs)
      if (Up(n) == Up(name)) return def;
    return nullptr;
  }
  using TFakeWorkbook::GetTable;
  TUserDefinedFunctionContainer* GetUserDefinedFunctionFromDisplayName(std::u16string_view name) override {
    auto it = Udfs.find(Up(name));
    return it == Udfs.end() ? nullptr : it->second.get();
  }

  void GetSheetsFromExternSheet(int32_t externSheet, int32_t& firstSheet, int32_t& lastSheet, bool& otherWorkbook,
                                std::u16string& fileName) override {
    const TExternSheet& e = ExternSheets.at(static_cast<size_t>(externSheet));
    firstSheet = e.First;
    lastSheet = e.Last;
    otherWorkbook = !e.Book.empty();
    // This is the full book text, "[Book]Sheet", so OpenBooks must hold the same spelling if
    // GetSupportingFile is asked with it.
    fileName = e.Book;
  }
  TExcelFile* GetSupportingFile(std::u16string_view fileName) override {
    return OpenBooks.contains(std::u16string(fileName)) ? this : nullptr;
  }
  void AddUnsupported(int32_t kind, std::u16string_view text) override {
    Unsupported.push_back(std::to_string(kind) + ":" + std::string(text.begin(), text.end()));
  }
  std::set<std::u16string> OpenBooks;
  std::vector<std::string> Unsupported;

  // The key is upper-cased to match GetUserDefinedFunctionFromDisplayName, while the function
  // keeps its name as given. Adding the same name again replaces the earlier function.
  void AddUdf(std::u16string name, TUserDefinedFunctionLocation location) {
    Udfs[Up(name)] = std::make_unique<TUserDefinedFunctionContainer>(
        location, std::make_unique<TTestUdf>(name));
  }

private:
  // Equal entries share one index, so two references to the same sheet end up with equal tokens.
  int32_t FindOrAdd(const TExternSheet& e) {
    auto it = std::find(ExternSheets.begin(), ExternSheets.end(), e);
    if (it != ExternSheets.end()) return static_cast<int32_t>(it - ExternSheets.begin());
    ExternSheets.push_back(e);
    return static_cast<int32_t>(ExternSheets.size() - 1);
  }
};

} // namespace sarvex::test
