/*
 * Checks the settings that drive number, date and currency text: the fixed invariant ones, those
 * built for a named locale, and what an unknown locale gives. CreateCurrent takes the locale name,
 * so the tests with a named locale give the same result whatever the user's own settings are. It
 * returns an object that holds the locale and a plain record of formats, and most checks read that
 * record. Comparing and case mapping go through the object itself, since they need the language
 * and not just the record.
 */
#include "sarvex/core/SarvexFormatSettings.h"

#include <gtest/gtest.h>

using namespace sarvex;

TEST(SarvexFormatSettings, InvariantHoldsTheFixedConventions) {
  const TSarvexFormatSettings& inv = TSarvexFormatSettings::Invariant();
  EXPECT_EQ(inv.LocaleName(), "");
  const TFormatSettings& f = inv.FormatSettings();
  EXPECT_EQ(f.CurrencyString, u"\u00A4");
  EXPECT_EQ(f.CurrencyFormat, 0);
  EXPECT_EQ(f.CurrencyDecimals, 2);
  EXPECT_EQ(f.DateSeparator, u'/');
  EXPECT_EQ(f.TimeSeparator, u':');
  EXPECT_EQ(f.ListSeparator, u',');
  EXPECT_EQ(f.ShortDateFormat, u"MM/dd/yyyy");
  EXPECT_EQ(f.LongDateFormat, u"dddd, dd MMMMM yyyy HH:mm:ss");
  EXPECT_EQ(f.TimeAMString, u"AM");
  EXPECT_EQ(f.TimePMString, u"PM");
  EXPECT_EQ(f.ShortTimeFormat, u"HH:mm");
  EXPECT_EQ(f.LongTimeFormat, u"HH:mm:ss");
  // The name arrays start at 0, so month n is at n - 1. The days start with Sunday at 0 and end
  // with Saturday at 6.
  EXPECT_EQ(f.ShortMonthNames[0], u"Jan");
  EXPECT_EQ(f.ShortMonthNames[11], u"Dec");
  EXPECT_EQ(f.LongMonthNames[8], u"September");
  EXPECT_EQ(f.ShortDayNames[0], u"Sun");
  EXPECT_EQ(f.LongDayNames[6], u"Saturday");
  EXPECT_EQ(f.ThousandSeparator, u',');
  EXPECT_EQ(f.DecimalSeparator, u'.');
  EXPECT_EQ(f.TwoDigitYearCenturyWindow, 50);
  EXPECT_EQ(f.NegCurrFormat, 0);
  // The regional settings hand out the same conventions, so code may take either route and get
  // equal records.
  EXPECT_EQ(TRegionalSettings::InvariantCulture(), f);
  EXPECT_EQ(TRegionalSettings::CurrentCulture(), TSarvexFormatSettings::Current().FormatSettings());
}

TEST(SarvexFormatSettings, CurrentFollowsTheUsersLocale) {
  struct Case {
    const char* locale;
    char16_t decimal, thousand, list, dateSep;
    const char16_t* shortDate;
    const char16_t* currency;
    uint8_t currencyFormat;
  };
  // The two locales swap the decimal and grouping signs. German needs a semicolon between list
  // items, since its comma is already the decimal sign. Both short dates have a four-digit year.
  const Case cases[] = {
      {"en_US", u'.', u',', u',', u'/', u"M/d/yyyy", u"$", 0},
      {"de_DE", u',', u'.', u';', u'.', u"dd.MM.yyyy", u"\u20AC", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const auto cur = TSarvexFormatSettings::CreateCurrent(c.locale);
    EXPECT_EQ(cur->LocaleName(), c.locale);
    // getName returns a C string, so the contents are compared and not the pointers.
    EXPECT_STREQ(cur->LocaleID().getName(), c.locale);
    const TFormatSettings& f = cur->FormatSettings();
    EXPECT_EQ(f.DecimalSeparator, c.decimal);
    EXPECT_EQ(f.ThousandSeparator, c.thousand);
    EXPECT_EQ(f.ListSeparator, c.list);
    EXPECT_EQ(f.DateSeparator, c.dateSep);
    EXPECT_EQ(f.ShortDateFormat, c.shortDate);
    EXPECT_EQ(f.CurrencyString, c.currency);
    EXPECT_EQ(f.CurrencyFormat, c.currencyFormat);
    EXPECT_EQ(f.CurrencyDecimals, 2);
  }
  const auto de = TSarvexFormatSettings::CreateCurrent("de_DE");
  // März is the third month, at index 2, and checks that a name with a letter outside ASCII
  // arrives whole.
  EXPECT_EQ(de->FormatSettings().LongMonthNames[2], u"M\u00E4rz");
  EXPECT_EQ(de->FormatSettings().ShortTimeFormat, u"HH:mm");
  // Pattern letters the classic formats lack (day periods, eras) are left out, not printed as text.
  for (const char* loc : {"zh_Hant_TW", "ar_SA", "ja_JP", "en_US"}) {
    SCOPED_TRACE(loc);
    const auto cur = TSarvexFormatSettings::CreateCurrent(loc);
    const TFormatSettings& f = cur->FormatSettings();
    // The short and long forms of date and time are all checked, since a locale may use a day
    // period or an era in just one of them.
    for (const std::u16string* p : {&f.ShortDateFormat, &f.LongDateFormat, &f.ShortTimeFormat, &f.LongTimeFormat}) {
      EXPECT_EQ(p->find_first_of(u"BbGkKzZOvVxXQqwW"), std::u16string::npos);
      // Leaving letters out must not empty the pattern; an empty one would pass the check above.
      EXPECT_FALSE(p->empty());
    }
  }
}

TEST(SarvexFormatSettings, UnknownUserLocaleGivesAnEmptyName) {
  // A name with no locale data gives an empty name and not a near match, while a known one comes
  // back unchanged.
  EXPECT_EQ(MachineLocaleName("xx_YY"), "");
  EXPECT_EQ(MachineLocaleName(""), "");
  EXPECT_EQ(MachineLocaleName("fr_FR"), "fr_FR");
  // Creating settings for such a name doesn't fail. They have an empty locale name, as the
  // invariant ones do, and a decimal point.
  const auto cur = TSarvexFormatSettings::CreateCurrent("xx_YY");
  EXPECT_EQ(cur->LocaleName(), "");
  EXPECT_STREQ(cur->LocaleID().getName(), "");
  EXPECT_EQ(cur->FormatSettings().DecimalSeparator, u'.');
}

TEST(SarvexFormatSettings, ComparesAndMapsCaseUnderItsLocale) {
  const auto tr = TSarvexFormatSettings::CreateCurrent("tr_TR");
  // Turkish has a dotted capital I, so the upper case of i depends on the locale and can't be
  // taken from a fixed table.
  EXPECT_EQ(tr->ToUpper(u"i"), u"\u0130");
  const auto en = TSarvexFormatSettings::CreateCurrent("en_US");
  // The sharp s becomes SS, so the result is one character longer than the input. Code that maps
  // case must not count on equal lengths or positions.
  EXPECT_EQ(en->ToUpper(u"stra\u00DFe"), u"STRASSE");
  EXPECT_EQ(en->ToLower(u"\u00C9T\u00C9"), u"\u00E9t\u00E9");
  // By code unit B (0x42) would come before a (0x61).
  EXPECT_LT(en->CompareText(u"a", u"B", false), 0); // by letter, not by code unit
  EXPECT_NE(en->CompareText(u"abc", u"ABC", false), 0);
  EXPECT_EQ(en->CompareText(u"abc", u"ABC", true), 0);
  // Ignoring case doesn't ignore accents: e and é are different letters here.
  EXPECT_NE(en->CompareText(u"e", u"\u00E9", true), 0);
}

TEST(SarvexFormatSettings, TheLibraryRecordIsTheRuntimesRecordWithCurrencyAndListFields) {
  // Wherever the runtime's conventions are taken, the library's record can be passed as it is.
  const auto cur = TSarvexFormatSettings::CreateCurrent("de_DE");
  // Binding the library's record to a reference to the runtime's type compiles only while the one
  // derives from the other, so this line is a check in itself.
  const morvaine::runtime::TFormatSettings& base = cur->FormatSettings();
  const auto runtime = morvaine::runtime::TFormatSettings::FromLocale("de_DE");
  EXPECT_EQ(base.DecimalSeparator, runtime.DecimalSeparator);
  EXPECT_EQ(base.ThousandSeparator, runtime.ThousandSeparator);
  EXPECT_EQ(base.DateSeparator, runtime.DateSeparator);
  EXPECT_EQ(base.LongMonthNames, runtime.LongMonthNames);
  EXPECT_EQ(base.ShortDayNames, runtime.ShortDayNames);
  EXPECT_EQ(base.TimeAMString, runtime.TimeAMString);
  // Records differing only in a library field are different.
  TFormatSettings a = cur->FormatSettings(), b = a;
  // The list separator is not part of the runtime's record, so an equality inherited from there
  // would call these two equal.
  b.ListSeparator = u'|';
  EXPECT_FALSE(a == b);
}
