/*
 * Checks TXlsNamedRange: which texts may name a range, how the built-in names translate between
 * their two forms, and how the constructors fill a range. A built-in name is held internally as a
 * single character whose value is its code, 0 to 13, and is written in XLSX as a text beginning
 * with "_xlnm.". Texts outside that set must pass through both translations unchanged.
 */
#include "sarvex/formula/XlsNamedRange.h"

#include <gtest/gtest.h>

#include <string>

using namespace sarvex;

namespace {

std::string Shown(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : "\\u" + std::to_string(c);
  return out;
}

} // namespace

// Pairs of cases mark the borders: XFD1048576 is a cell and so refused, while XFE1 and A1048577
// lie just outside the sheet and pass. A name may have 254 characters but not 255.
TEST(XlsNamedRange, ValidNames) {
  const struct {
    std::u16string Name;
    bool Valid;
  } cases[] = {
      {u"Sales", true},
      {u"_Total", true},
      {u"x.1", true},
      {u"\\Name", true},
      {u"Z", true},
      {u"a?b^c|d`e", true},
      {u"\u00B5Sum", true},            // the micro sign is allowed
      {u"Se\u00F1or", true},           // letters above 0xBF are allowed
      {u"R1C1", true},                 // not read as an A1 reference
      {u"XFE1", true},                 // past the last column
      {u"A1048577", true},             // past the last row
      {std::u16string(254, u'n'), true},
      {std::u16string(255, u'n'), false},
      {u"", false},
      {u"1Sales", false},
      {u".name", false},
      {u"?name", false},
      {u"A1", false},
      {u"ab12", false},
      {u"XFD1048576", false},
      {u"R", false},
      {u"c", false},
      {u"TRUE", false},
      {u"false", false},
      {u"My Name", false},
      {u"a-b", false},
      {u"a/b", false},
      {u"a:b", false},
      {u"a@b", false},
      {u"a[1]", false},
      {u"a~b", false},
      {u"a\u00A0b", false},   // no-break space
      {u"\u061Fname", false}, // Arabic question mark first
      {u"a\u061F", true},     // but allowed further in
      {std::u16string(1, char16_t(14)), false},
  };
  for (const auto& c : cases) {
    // Starts as true, so the call must clear it for refused names too. Character 14, last in the
    // table, is the first value past the built-in codes and counts as neither internal nor valid.
    bool isInternal = true;
    EXPECT_EQ(TXlsNamedRange::IsValidRangeName(c.Name, isInternal), c.Valid) << Shown(c.Name);
    EXPECT_FALSE(isInternal) << Shown(c.Name);
  }
}

TEST(XlsNamedRange, BuiltInNamesInBothForms) {
  const char16_t* const xlsx[] = {
      u"_xlnm.Consolidate_Area", u"_xlnm.Auto_Open",   u"_xlnm.Auto_Close",    u"_xlnm.Extract",
      u"_xlnm.Database",         u"_xlnm.Criteria",    u"_xlnm.Print_Area",    u"_xlnm.Print_Titles",
      u"_xlnm.Recorder",         u"_xlnm.Data_Form",   u"_xlnm.Auto_Activate", u"_xlnm.Auto_Deactivate",
      u"_xlnm.Sheet_Title",      u"_xlnm._FilterDatabase"};
  for (int32_t code = 0; code <= 13; ++code) {
    SCOPED_TRACE(code);
    const std::u16string internal = TXlsNamedRange::GetInternalName(code);
    // The length is checked because code 0 is a NUL character: the name must be built with an
    // explicit size, or it would come out empty.
    ASSERT_EQ(internal.size(), 1u);
    EXPECT_EQ(internal[0], code);
    EXPECT_EQ(TXlsNamedRange::GetXlsxInternal(internal), xlsx[code]);
    bool isInternal = false;
    // The reverse of the translation above, so each code makes a full round trip, for example 6 to
    // "_xlnm.Print_Area" and back.
    EXPECT_EQ(TXlsNamedRange::GetInternal(xlsx[code], isInternal), internal);
    EXPECT_TRUE(isInternal);
    // Reset so that the flag seen below comes from the validity check and not from the translation
    // before it.
    isInternal = false;
    EXPECT_TRUE(TXlsNamedRange::IsValidRangeName(internal, isInternal));
    EXPECT_TRUE(isInternal);
    EXPECT_TRUE(TInternalNameRangeRTTI(code));
  }
  EXPECT_FALSE(TInternalNameRangeRTTI(-1));
  EXPECT_FALSE(TInternalNameRangeRTTI(14));
  // The enum values are the codes themselves, so renumbering them would change which built-in name
  // is meant.
  EXPECT_EQ(static_cast<int32_t>(InternalNameRange::Print_Area), 6);
  EXPECT_EQ(static_cast<int32_t>(InternalNameRange::FilterDatabase), 13);

  // Anything else passes unchanged: other "_xlnm." texts, other cases, other one-character names.
  for (std::u16string_view text : {u"_xlnm.Other", u"_XLNM.Print_Area", u"_xlnm.print_area", u"Print_Area",
                                   u"_xlnm.Print_Area ", u"_xlnm.", u""}) {
    bool isInternal = true;
    EXPECT_EQ(TXlsNamedRange::GetInternal(text, isInternal), text) << Shown(text);
    EXPECT_FALSE(isInternal) << Shown(text);
  }
  // Lengths are given explicitly. A doubled code 6 is no built-in name, because only a
  // one-character name is read as a code.
  for (std::u16string_view name : {std::u16string_view(u"\u000E", 1), std::u16string_view(u"Z"),
                                   std::u16string_view(u""), std::u16string_view(u"\u0006\u0006", 2)})
    EXPECT_EQ(TXlsNamedRange::GetXlsxInternal(name), name) << Shown(name);
}

// A range with option flags alone is not null, but one with just sheet indexes and a formula still
// is. Those fields don't count towards IsNull.
TEST(XlsNamedRange, NullAndConstructors) {
  EXPECT_TRUE(TXlsNamedRange::Null().IsNull());
  EXPECT_FALSE(TXlsNamedRange::Null().HasValue());
  TXlsNamedRange onlyFlags;
  onlyFlags.OptionFlags = NameOptionBuiltIn;
  EXPECT_FALSE(onlyFlags.IsNull());
  TXlsNamedRange onlySheets;
  onlySheets.SheetIndex = 3;
  onlySheets.NameSheetIndex = 2;
  onlySheets.RangeFormula = u"=1";
  EXPECT_TRUE(onlySheets.IsNull());

  const TXlsNamedRange global = TXlsNamedRange::Create(u"Sales", 2, 3, 4, 5, 6, 0, u"");
  // The short form equals the long one with sheet index 0 for the name and an empty comment. In
  // the long form the name's sheet comes before the range's sheet.
  EXPECT_EQ(global, TXlsNamedRange::Create(u"Sales", 0, 2, 3, 4, 5, 6, 0, u"", u""));
  EXPECT_EQ(global.NameSheetIndex, 0);
  EXPECT_EQ(global.SheetIndex, 2);
  EXPECT_EQ(global.Top, 3);
  EXPECT_EQ(global.Left, 4);
  EXPECT_EQ(global.Bottom, 5);
  EXPECT_EQ(global.Right, 6);
  EXPECT_FALSE(global.Get_Proc());

  const TXlsNamedRange byFormula = TXlsNamedRange::Create(u"Rate", 2, NameOptionProc, u"=Sheet1!$A$1*2");
  EXPECT_TRUE(byFormula.Get_Proc());
  EXPECT_EQ(byFormula.NameSheetIndex, 2);
  EXPECT_EQ(byFormula.RangeFormula, u"=Sheet1!$A$1*2");
  // Without coordinates, the sheet index and the four edges default to 1, not 0.
  for (int32_t v : {byFormula.SheetIndex, byFormula.Top, byFormula.Left, byFormula.Bottom, byFormula.Right})
    EXPECT_EQ(v, 1);
  EXPECT_EQ(TXlsNamedRange::Create(u"N", 1, 2, 3, 4, 5, 6, 0, u"", u"note").Comment, u"note");

  // Dec returns a copy with the four edges lowered by one, so 3, 4, 5, 6 become 2, 3, 4, 5. The
  // sheet index stays as it was.
  const TXlsNamedRange dec = global.Dec();
  EXPECT_EQ(dec.Top, 2);
  EXPECT_EQ(dec.Left, 3);
  EXPECT_EQ(dec.Bottom, 4);
  EXPECT_EQ(dec.Right, 5);
  EXPECT_EQ(dec.SheetIndex, 2);
  EXPECT_EQ(dec.Name, u"Sales");
}
