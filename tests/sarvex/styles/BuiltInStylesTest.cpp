/*
 * Checks the built-in cell styles in two steps: the mapping between style names, ids and outline
 * levels, and the format that GetInternalNameDef builds for an id. Definitions are requested with
 * a null workbook, so theme colours are compared as theme references with tints and not as
 * resolved colours.
 */
#include "sarvex/styles/BuiltInStyles.h"

#include <gtest/gtest.h>

using namespace sarvex;

TEST(BuiltInStylesTest, NamesAndIds) {
  struct Case {
    std::u16string name;
    int32_t id, level;
  };
  // Names match regardless of case and of blanks around them. A level suffix must be 1 to 9 and
  // comes back zero-based, so rowlevel_3 gives id 1 and level 2. Unknown names give -1, but an
  // empty name counts as id 0.
  const Case cases[] = {
      {u" comma ", 3, 0},         {u"rowlevel_3", 1, 2},    {u"ColLevel_9", 2, 8},
      {u"RowLevel_0", -1, 0},     {u"RowLevel_10", -1, 0},  {u"Explanatory Text", 53, 0},
      {u"", 0, 0},                {u"Normal", 0, 0},        {u"60% - accent6", 52, 0},
      {u"My Style", -1, 0},       {u"Currency [0]", 7, 0},  {u"RowLevel_", -1, 0},
  };
  for (const Case& c : cases) {
    // No case expects -5, so a call that left level unset would be caught, also for names that
    // match nothing.
    int32_t level = -5;
    EXPECT_EQ(TBuiltInStyles::GetIdAndLevel(c.name, level), c.id) << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(level, c.level);
  }
  // Levels go in zero-based and appear one higher in the name: 4 becomes ColLevel_5. Ids 1 and 2
  // need such a level, so the round trip below, which passes -1, starts at 3.
  EXPECT_EQ(TBuiltInStyles::GetName(2, 4), u"ColLevel_5");
  EXPECT_EQ(TBuiltInStyles::GetName(60, -1), u"INTERNAL__60");
  EXPECT_EQ(TBuiltInStyles::GetName(29, -1), u"Accent1");
  EXPECT_EQ(TBuiltInStyles::GetName(51, -1), u"40% - Accent6");
  EXPECT_EQ(TBuiltInStyles::GetCategory(26), 1);
  EXPECT_EQ(TBuiltInStyles::GetCategory(54), 0);
  // Every table name maps back to its own id.
  for (int32_t id = 3; id < TBuiltInStyles::Count; ++id) {
    int32_t level = 0;
    EXPECT_EQ(TBuiltInStyles::GetIdAndLevel(TBuiltInStyles::GetName(id, -1), level), id);
  }
}

TEST(BuiltInStylesTest, Definitions) {
  EXPECT_TRUE(TBuiltInStyles::GetInternalNameDef(-1, nullptr).IsNull());
  TVevFormat normal = TBuiltInStyles::GetInternalNameDef(0, nullptr);
  TVevFormat standard = TVevFormat::CreateStandard2007();
  EXPECT_TRUE(normal.IsStyle);
  EXPECT_EQ(normal.Font, standard.Font);
  // An id without a definition of its own still yields a style format, unlike the negative id
  // above, which yields null.
  EXPECT_TRUE(TBuiltInStyles::GetInternalNameDef(70, nullptr).IsStyle);

  TVevFormat title = TBuiltInStyles::GetInternalNameDef(15, nullptr);
  EXPECT_EQ(title.Font.Name, u"Cambria");
  // Size20 counts twentieths of a point, so 360 is 18 points.
  EXPECT_EQ(title.Font.Size20, 360);
  EXPECT_EQ(title.Font.Scheme, TFontScheme::Major);
  EXPECT_EQ(title.Font.Color, TExcelColor::FromTheme(TThemeColor::dk2));
  EXPECT_TRUE(HasStyles(title.Font.Style, TVevFontStyles::Bold));

  TVevFormat heading2 = TBuiltInStyles::GetInternalNameDef(17, nullptr);
  EXPECT_EQ(heading2.Borders.Bottom,
            TVevOneBorder::Create(TVevBorderStyle::Thick, TExcelColor::FromTheme(TThemeColor::accent1, 0.499984740745262)));
  // SetAllBorders would be wrong for this style: only the bottom edge is drawn, and the top must
  // stay empty.
  EXPECT_EQ(heading2.Borders.Top.Style, TVevBorderStyle::None);

  TVevFormat total = TBuiltInStyles::GetInternalNameDef(25, nullptr);
  EXPECT_EQ(total.Borders.Top.Style, TVevBorderStyle::Thin);
  EXPECT_EQ(total.Borders.Bottom.Style, TVevBorderStyle::Double);

  TVevFormat link = TBuiltInStyles::GetInternalNameDef(8, nullptr);
  EXPECT_EQ(link.Font.Underline, TVevUnderline::Single);
  EXPECT_EQ(link.VAlignment, TVVevAlignment::Top);
  EXPECT_FALSE(link.Locked);

  // Id 52 is the 60% - Accent6 style from the name cases. Its tint of about 0.4 lightens the
  // accent by 40 percent, which leaves the 60 percent in the name.
  TVevFormat accent = TBuiltInStyles::GetInternalNameDef(52, nullptr);
  EXPECT_EQ(accent.FillPattern.Pattern, TVevPatternStyle::Solid);
  EXPECT_EQ(accent.FillPattern.FgColor, TExcelColor::FromTheme(TThemeColor::accent6, 0.399975585192419));
  EXPECT_EQ(accent.Font.Color, TExcelColor::FromTheme(TThemeColor::lt1));

  // These colours are fixed RGB values, so they do not follow the theme.
  TVevFormat note = TBuiltInStyles::GetInternalNameDef(10, nullptr);
  EXPECT_EQ(note.Borders.Left.Color, TExcelColor::FromArgb(178, 178, 178));
  EXPECT_EQ(note.FillPattern.FgColor, TExcelColor::FromArgb(255, 255, 204));

  // The doubled backslashes are C++ escapes; the number format itself holds one backslash before
  // each of those brackets.
  EXPECT_EQ(TBuiltInStyles::GetInternalNameDef(6, nullptr).Format, u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)");
}
