#pragma once
// Free-form statement date texts to dates: "03/15/2020", "15.03.20", "2020-03-15T10:30", "Mar 15, 2020",
// "15 MARS", "20200315", "1st Aug". The text is cleaned up and then tried under a preferred
// day/month/year order and the other orders of a fixed list, with plausibility rules for years; the
// order that the data itself proved is recorded.
//
// The recogniser is an object: its orders, current year and separators are its own state, and the clock
// and the regional settings it depends on are given to it, so that callers (and tests) fix them.
#include <functional>
#include <string>
#include <vector>

#include "runtime/DateUtils.h"
#include "runtime/FormatSettings.h"

namespace morvaine {

using TDate = runtime::TDateTime;

// The current moment, as a date-time.
using TDateClock = std::function<runtime::TDateTime()>;
runtime::TDateTime SystemNow();

class TDateHelper {
public:
  // Start-up: the current year comes from the clock and becomes DefaultYearToUse; the preferred order
  // comes from the regional short date pattern ("M/D/Y" when that pattern starts with a year).
  // `regional` gives the date separator, the short date pattern and the localised month names.
  explicit TDateHelper(runtime::TFormatSettings regional = runtime::TFormatSettings::Invariant(),
                       TDateClock clock = SystemNow);

  // Recognises a date. aDateFormat is the order to try first (empty: the preferred order); YearToUse is the
  // year for texts without one (0: DefaultYearToUse; negative: such texts are not dates). aDate is 0
  // unless the result is true, and then holds the date at 13:00. A recognised date whose order the data
  // proves is recorded as the confirmed order.
  bool ConvertDate(const std::u16string& s, TDate& aDate, const std::u16string& aDateFormat, int YearToUse);
  // The same under GetCurrentDateFormat.
  bool ConvertDate(const std::u16string& s, TDate& aDate, int YearToUse);
  // ConvertDate under the current order with year 0; ignorealphas has no effect.
  bool IsDate(const std::u16string& s, bool ignorealphas = false);

  // Translates month names of other languages (first occurrences, ignoring case) into English.
  static std::u16string MonthToEnglish(const std::u16string& text);
  // Month number 1-12 of a text starting with a month name (English or regional, short or long), else 0.
  int LocateMonth(const std::u16string& text) const;
  bool HasMonth(const std::u16string& text) const;

  // "m/d/y", "d/m/y", "y/m/d".
  static const std::vector<std::u16string>& GetDefaultDateFormats();
  // The regional date separator, then "/", "-", "." (while dots count as separators) and "'".
  const std::vector<std::u16string>& GetDateSeparators();
  // The entry at the index (negative counts as 0) of list (nullptr: the default orders); empty past the end.
  static std::u16string GetDateFormatByIndex(int index, const std::vector<std::u16string>* list = nullptr);
  // The default-order index of the order named by the first letter of the text (empty: the preferred
  // order); -1 when none.
  int GetDateFormatIndex(const std::u16string& aShortDateFormat) const;
  std::u16string GetCurrentDateFormat() const;
  // The preferred (and confirmed) order from a date pattern: "dd.MM.yyyy" selects "d/m/y", "yyyy-MM-dd"
  // "y/m/d", anything else "m/d/y"; the empty text keeps the preferred order.
  void SetPreferredDateFormat(const std::u16string& text);
  const std::u16string& PreferredDateFormat() const { return FPreferred; }
  const std::u16string& ConfirmedDateFormat() const { return FConfirmed; }
  void SetConfirmedDateFormat(const std::u16string& text) { FConfirmed = text; }
  void SetConfirmedAsPreferredDateFormat() { FPreferred = FConfirmed; }
  // True when the data contradicted the preferred order (a second pass would read it differently).
  bool RescanNeeded() const;

  int CurrentYear() const { return FCurrentYear; }
  void SetCurrentYear(int year) { FCurrentYear = year; }
  void InitCurrentYear();
  // The year given to a date written with day and month only, when the caller passes 0.
  int DefaultYearToUse() const { return FDefaultYearToUse; }
  void SetDefaultYearToUse(int year) { FDefaultYearToUse = year; }

  void ConsiderDotAsSeparator(bool value);
  bool IsDotConsideredAsSeparator() const { return FDotIsSeparator; }

  // A user-facing date pattern as a formatting pattern: every character but D, M, Y quoted.
  static std::u16string NormalizeDateFormat(const std::u16string& text);

  // The first date (with its year) in a longer text, skipping leading words.
  bool FindDate(const std::u16string& text, TDate& date);
  // A range "FROM a TO b" (also THROUGH, THRU, "-", AU); a missing end takes the other's value.
  bool FindDateRange(const std::u16string& text, TDate& date1, TDate& date2);
  // Four words "21 MAR 22 MAR" as two dates "21 MAR" and "22 MAR".
  bool TwoDatesTogether(const std::u16string& text, std::u16string& s1, std::u16string& s2);

private:
  // confirmed is set to the order passed to SetConfirmedDateFormat, when that is called.
  bool convertDate(const std::u16string& s, TDate& aDate, std::u16string aDateFormat, int YearToUse, int yearNow,
                   const std::u16string*& confirmed);
  bool isMonthWord(const std::u16string& word) const;
  bool isMonthLike(const std::u16string& word) const;

  runtime::TFormatSettings FRegional;
  TDateClock FClock;
  int FCurrentYear = 0;
  int FDefaultYearToUse = 0;
  std::u16string FPreferred = u"M/D/Y";
  std::u16string FConfirmed = u"M/D/Y";
  bool FDotIsSeparator = true;
  std::vector<std::u16string> FSeparators; // built on first use

  // The last conversion and everything it depended on: statements repeat the same date text many times,
  // and the same text under the same conditions converts the same way.
  struct TLastConversion {
    bool Valid = false;
    std::u16string Text, DateFormat;
    int YearToUse = 0, CurrentYear = 0, YearNow = 0;
    bool DotIsSeparator = false;
    bool Result = false;
    TDate Date = 0;
    const std::u16string* Confirmed = nullptr; // the order it confirmed, if any
  };
  TLastConversion FLast;
};

} // namespace morvaine
