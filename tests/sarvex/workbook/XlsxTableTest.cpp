// The workbook's table registry: unique display names ignoring case, ids, and names freed when
// tables leave their sheet's list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/SarvexException.h"
#include "sarvex/workbook/XlsxTable.h"

using namespace sarvex;

namespace {

std::unique_ptr<TXlsxTable> Table(std::u16string name, int32_t id = 1) {
  auto table = std::make_unique<TXlsxTable>();
  table->DisplayName = std::move(name);
  table->Id = id;
  return table;
}

} // namespace

TEST(XlsxTableCache, NewNamesAreFreeIgnoringCase) {
  struct TCase {
    std::vector<std::u16string> Registered;
    std::u16string Wanted;
    std::u16string Expected;
  };
  const std::vector<TCase> cases = {
      {{}, u"Sales", u"Sales"},
      {{u"Sales"}, u"Sales", u"Sales2"}, // a name without digits counts as 1
      {{u"Sales"}, u"SALES", u"SALES2"},
      {{u"Table1", u"Table2"}, u"Table1", u"Table3"},
      {{u"Table1", u"Table5"}, u"Table1", u"Table6"}, // the largest neighbour counts
      // Table1A sorts between Table1 and Table2 and stops the walk: the next free name is taken.
      {{u"Table1", u"Table1A", u"Table2"}, u"Table1", u"Table3"},
      {{u"Q9"}, u"Q9", u"Q10"},
      {{u"Sales12", u"Sales13"}, u"Sales13", u"Sales14"},
  };
  for (const TCase& c : cases) {
    TXlsxTableCache cache;
    TXlsxTableList list(&cache);
    for (const std::u16string& name : c.Registered) list.AddAndRegister(Table(name));
    EXPECT_EQ(cache.GetNewName(c.Wanted), c.Expected) << list.Count();
    // Registering gives the table that name, as display name and name.
    TXlsxTable& added = list.AddAndRegister(Table(c.Wanted));
    EXPECT_EQ(added.DisplayName, c.Expected);
    EXPECT_EQ(added.Name, c.Expected);
    EXPECT_EQ(cache.TryGetTable(c.Expected), &added);
  }
}

TEST(XlsxTableCache, IdsPositionsSheetsAndRemoval) {
  TXlsxTableCache cache;
  {
    TXlsxTableList list(&cache);
    list.AddAndRegister(Table(u"Beta", 7));
    list.AddAndRegister(Table(u"alpha", 3));
    EXPECT_EQ(cache.HighestId(), 7);
    EXPECT_EQ(cache.GetNextId(), 8);
    EXPECT_EQ(cache.GetId(u"ALPHA"), 0);
    EXPECT_EQ(cache.GetId(u"beta"), 1);
    EXPECT_EQ(cache.GetId(u"gamma"), -1);
    EXPECT_EQ(cache.GetSheet(u"Beta"), nullptr);
    try {
      cache.GetSheet(u"Gamma");
      ADD_FAILURE() << "no table Gamma";
    } catch (const ESarvexException& e) {
      EXPECT_EQ(e.Message(), u"Table \"Gamma\" doesn't exist.\"");
    }
    // Removal by name is exact; an unknown name is refused and changes nothing.
    EXPECT_THROW(list.RemoveTable(u"beta"), ESarvexException);
    list.RemoveTable(u"Beta");
    EXPECT_FALSE(cache.Contains(u"Beta"));
    EXPECT_EQ(list.Count(), 1);
  }
  // A list that goes frees the names of its tables.
  EXPECT_EQ(cache.Count(), 0);
}

TEST(XlsxTableCache, TableNamesAreValidated) {
  for (const char16_t* bad : {u"A1", u"1Sales", u"Sa les", u""})
    EXPECT_THROW(TXlsxTable::ValidateTableName(bad), ESarvexException) << std::u16string(bad).size();
  EXPECT_NO_THROW(TXlsxTable::ValidateTableName(u"_Sales_2026"));
}
