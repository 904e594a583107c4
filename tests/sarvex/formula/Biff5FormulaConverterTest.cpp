// Old-format formula bytes transcoded to BIFF8, and the sheet-reference lists the transcoding fills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sarvex/core/EncodingHelper.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/formula/Biff5FormulaConverter.h"
#include "sarvex/formula/ExternSheetList.h"

using namespace sarvex;

namespace {

using Bytes = std::vector<uint8_t>;

struct TConverted {
  Bytes Tokens;
  Bytes Extra;
};

// The tokens and array values of the formula when its tokens are all of data but the values.
TConverted Convert(const Bytes& data, int32_t version, TExternSheetList& sheets, bool nameFlag = false,
                   const TExternSheetInFileList* fileSheets = nullptr, size_t extra = 0) {
  const TEncoding cp1252(1252);
  TBiff5FormulaConverter converter;
  converter.LoadBiff5(data, 0, nameFlag, version, cp1252, true, fileSheets, sheets,
                      static_cast<int32_t>(data.size() - extra));
  Bytes all(static_cast<size_t>(converter.Get_Size()));
  converter.CopyToPtr(all, 0);
  const size_t tokens = all.size() - static_cast<size_t>(converter.Get_ExtraSize());
  return {Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(tokens)),
          Bytes(all.begin() + static_cast<std::ptrdiff_t>(tokens), all.end())};
}

std::string Failure(const Bytes& data, int32_t version) {
  TExternSheetList sheets;
  try {
    Convert(data, version, sheets);
  } catch (const ESarvexException& e) {
    return e.what();
  }
  return "converted";
}

class TTarget : public IExternSheetReferences {
public:
  int32_t Next = 0;
  std::vector<std::string> Added;
  int32_t AddSheet(int32_t, int32_t first, int32_t last) override {
    Added.push_back("local " + std::to_string(first) + "-" + std::to_string(last));
    return Next++;
  }
  int32_t AddSheetFromExternalFile(const std::u16string&, const std::u16string&, const std::u16string&) override {
    Added.push_back("external");
    return Next++;
  }
};

} // namespace

TEST(ExternSheetList, EqualReferencesShareOneEntryAndKeepTheirIndexes) {
  TExternSheetList list;
  EXPECT_EQ(list.AddExternSheet(1, 2), 0);
  EXPECT_EQ(list.AddExternSheet(u"Book.xls", u"Data", u"Data"), 1);
  EXPECT_EQ(list.AddExternSheet(1, 2), 0);
  EXPECT_EQ(list.AddExternSheet(u"BOOK.XLS", u"data", u"DATA"), 1); // names ignore case
  EXPECT_EQ(list.AddExternSheet(2, 2), 2);
  EXPECT_EQ(list.Count(), 3);

  TTarget target;
  list.AddReferences(3, target, true);
  EXPECT_EQ(target.Added, (std::vector<std::string>{"local 1-2", "external", "local 2-2"}));
  // An entry the workbook files under another index would leave the converted formulas pointing wrong.
  TTarget shifted;
  shifted.Next = 1;
  EXPECT_THROW(list.AddReferences(3, shifted, true), ESarvexException);
}

TEST(ExternSheetList, FileEntriesTellLocalSheetsAddInsAndOtherFiles) {
  TExternSheetInFileList list;
  list.Add(std::u16string(1, u'\x02'));
  list.Add(std::u16string(u"\x01:"));
  list.Add(std::u16string(u"\x01Sales.xls"));
  list.Add(std::u16string(u"\x01C:\\Data\\Q1.XLS"));
  EXPECT_TRUE(list.IsRefToLocalSheet(0));
  EXPECT_FALSE(list.IsAddin(0));
  EXPECT_TRUE(list.IsAddin(1));
  EXPECT_FALSE(list.IsRefToLocalSheet(2));
  EXPECT_EQ(list.FileName(2), u"Sales.xls");
  EXPECT_EQ(list.SheetName(2), u"Sales");
  EXPECT_EQ(list.SheetName(3), u"Q1");
  for (int32_t outside : {-1, 4}) {
    EXPECT_FALSE(list.IsAddin(outside));
    EXPECT_FALSE(list.IsRefToLocalSheet(outside));
    EXPECT_EQ(list.FileName(outside), u"");
    EXPECT_EQ(list.SheetName(outside), u"");
  }
}

TEST(Biff5FormulaConverter, RewritesTheTokensWhoseLayoutDiffers) {
  struct TCase {
    const char* Name;
    int32_t Version;
    Bytes Old, Biff8;
  };
  const TCase cases[] = {
      // A1+1: the column byte widens to a word carrying the relative flags; PtgInt stays.
      {"BIFF2 A1+1", 2, {0x44, 0x00, 0xC0, 0x00, 0x1E, 0x01, 0x00, 0x03},
       {0x44, 0x00, 0x00, 0x00, 0xC0, 0x1E, 0x01, 0x00, 0x03}},
      // SUM(A1:A3) with its attribute: kept; the 1-byte function index gains a high byte.
      {"BIFF3 SUM", 3, {0x25, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x19, 0x10, 0x00, 0x00, 0x42, 0x01, 0x04},
       {0x25, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x19, 0x10, 0x00, 0x00, 0x42, 0x01, 0x04, 0x00}},
      // IF(1,2,3): the If and Goto attributes go, the function stays.
      {"BIFF3 IF", 3,
       {0x1E, 0x01, 0x00, 0x19, 0x02, 0x07, 0x00, 0x1E, 0x02, 0x00, 0x19, 0x08, 0x07, 0x00, 0x1E, 0x03, 0x00, 0x19,
        0x08, 0x03, 0x00, 0x42, 0x03, 0x01},
       {0x1E, 0x01, 0x00, 0x1E, 0x02, 0x00, 0x1E, 0x03, 0x00, 0x42, 0x03, 0x01, 0x00}},
      // A whole column stays whole: the last old row becomes the last BIFF8 row.
      {"BIFF5 A1:A16384", 5, {0x25, 0x00, 0x00, 0xFF, 0x3F, 0x00, 0x00},
       {0x25, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
      // A shared formula's row offset of -1 is a 14-bit signed number.
      {"BIFF5 RefN one row up", 5, {0x4C, 0xFF, 0xFF, 0xFF}, {0x4C, 0xFF, 0xFF, 0xFF, 0xC0}},
      {"BIFF5 AreaN rows -1 to +2", 5, {0x4D, 0xFF, 0xFF, 0x02, 0x80, 0x00, 0x00},
       {0x4D, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0xC0, 0x00, 0x80}},
      // A 14-bit offset of +8191 is not a negative one, and an absolute row is no offset.
      {"BIFF5 RefN absolute", 5, {0x4C, 0xFF, 0x3F, 0x01}, {0x4C, 0xFF, 0x3F, 0x01, 0x00}},
      // Memory tokens only measure what follows.
      {"BIFF5 PtgMemFunc", 5, {0x29, 0x03, 0x00, 0x1E, 0x01, 0x00}, {0x1E, 0x01, 0x00}},
      // A string in the code page becomes a BIFF8 string.
      {"BIFF5 string", 5, {0x17, 0x02, 'a', 0xE9}, {0x17, 0x02, 0x00, 'a', 0xE9}},
      // Another workbook's cell reads as #REF!.
      {"BIFF5 external 3-D", 5,
       {0x3A, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x02},
       {0x3C, 0xFF, 0xFF, 0x05, 0x00, 0x02, 0x00}},
  };
  for (const TCase& c : cases) {
    TExternSheetList sheets;
    EXPECT_EQ(Convert(c.Old, c.Version, sheets).Tokens, c.Biff8) << c.Name;
    EXPECT_EQ(sheets.Count(), 0) << c.Name;
  }
}

TEST(Biff5FormulaConverter, ThreeDimensionalReferencesGetEntriesOfTheSheetList) {
  TExternSheetList sheets;
  // A name's 2-D reference points at the only sheet of an old file.
  EXPECT_EQ(Convert({0x24, 0x01, 0x00, 0x02}, 4, sheets, true).Tokens,
            (Bytes{0x3A, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00}));
  // This workbook's sheets 1 to 2: a second entry; the same sheets again share it.
  const Bytes local = {0x3B, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01};
  const Bytes converted = {0x3B, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00};
  EXPECT_EQ(Convert(local, 5, sheets).Tokens, converted);
  EXPECT_EQ(Convert(local, 5, sheets).Tokens, converted);
  EXPECT_EQ(sheets.Count(), 2);
  // A BIFF2-4 sheet prefix naming another file.
  TExternSheetInFileList files;
  files.Add(u"\x01Sales.xls");
  const Bytes prefixed = {0x1A, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0x44, 0x00, 0xC0, 0x00, 0x1B, 0, 0, 0, 0};
  EXPECT_EQ(Convert(prefixed, 3, sheets, false, &files).Tokens, (Bytes{0x5A, 0x02, 0x00, 0x00, 0x00, 0x00, 0xC0}));
  TTarget target;
  sheets.AddReferences(1, target, true);
  EXPECT_EQ(target.Added, (std::vector<std::string>{"local 0-0", "local 1-2", "external"}));
}

TEST(Biff5FormulaConverter, ArrayConstantsGetTheBiff8Layout) {
  TExternSheetList sheets;
  // {1,"ab"}: two columns, one row.
  Bytes data = {0x60, 0, 0, 0, 0, 0, 0, 0};
  const Bytes values = {0x02, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x02, 0x02, 'a', 'b'};
  data.insert(data.end(), values.begin(), values.end());
  const TConverted c = Convert(data, 5, sheets, false, nullptr, values.size());
  EXPECT_EQ(c.Tokens, (Bytes{0x60, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(c.Extra, (Bytes{0x01, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x02, 0x02, 0x00, 0x00, 'a', 'b'}));
}

TEST(Biff5FormulaConverter, TokensThatCannotBeConvertedNameTheirId) {
  const struct {
    Bytes Old;
    const char* Message;
  } cases[] = {
      {{0x18, 0x00}, "Error reading formula, Token Id: 0x18 is not supported"},
      {{0x1E, 0x01, 0x00, 0x00}, "Error reading formula, Token Id: 0x00 is not supported"},
      // A token cut by the end of the formula.
      {{0x01, 0x00, 0x00}, "Error reading formula, Token Id: 0x01 is not supported"},
      {{0x3A, 0xFF, 0xFF}, "Error reading formula, Token Id: 0x3A is not supported"},
      // An array whose values are missing, and one with a value of no known type.
      {{0x20, 0, 0, 0, 0, 0, 0, 0}, "Error reading formula, Token Id: 0x20 is not supported"},
  };
  for (const auto& c : cases) EXPECT_EQ(Failure(c.Old, 5), c.Message);
  TExternSheetList sheets;
  Bytes array = {0x20, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x01, 0x00, 0x07};
  try {
    Convert(array, 5, sheets, false, nullptr, 4);
    ADD_FAILURE() << "converted";
  } catch (const ESarvexException& e) {
    EXPECT_STREQ(e.what(), "Error reading formula, Token Id: 0x07 is not supported");
  }
}
