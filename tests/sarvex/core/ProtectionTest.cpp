/*
 * Checks protected ranges, the workbook's protection object, and the order of custom document
 * properties. The range tests cover equality, cloning, the link between password and hash, and the
 * refusal of missing ranges. The protection object gets its answers from the workbook it was
 * created with and hands password requests to a handler.
 */
#include "sarvex/core/Protection.h"

#include <gtest/gtest.h>

#include <vector>

#include "FakeWorkbook.h"
#include "sarvex/core/DocumentProperties.h"

namespace sarvex {
namespace {

// Returns a marker text if nothing was thrown, so a missing exception shows up as a readable
// mismatch. Exceptions of other types pass through and fail the test.
std::u16string RaisedMessage(auto&& f) {
  try {
    f();
  } catch (const ESarvexCoreException& e) {
    return e.Message();
  }
  return u"(nothing raised)";
}

TEST(ProtectedRangeTest, EqualityComparesRangeListsByPosition) {
  const TXlsCellRange a1(1, 1, 1, 1), b2(2, 2, 2, 2);
  TProtectedRange x, y;
  // The same two ranges in opposite order, which must not compare equal.
  const std::vector<TXlsCellRange> ab{a1, b2}, ba{b2, a1};
  x.Set_Ranges(ab);
  y.Set_Ranges(ba);
  EXPECT_FALSE(x == y);
  y.Set_Ranges(ab);
  EXPECT_TRUE(x == y);

  // No list at all equals an empty list.
  EXPECT_TRUE(TProtectedRange::SameRanges({}, std::vector<TXlsCellRange>{}));
  EXPECT_TRUE(TProtectedRange::Create() == TProtectedRange::Create());

  // Every other field takes part.
  y.Name = u"R";
  EXPECT_FALSE(x == y);
  // Copying x undoes the changed name, so the security descriptor set next is the only difference.
  y = x;
  const std::vector<uint8_t> sd{1, 2};
  y.Set_SecurityDescriptorXLS(sd);
  EXPECT_FALSE(x == y);
  y.Set_SecurityDescriptorXLS({});
  EXPECT_TRUE(x == y);
}

TEST(ProtectedRangeTest, SettingTheHashEmptiesThePassword) {
  TProtectedRange r;
  r.Set_Password(u"secret");
  // Setting a hash discards the plain password, so the two cannot contradict each other.
  r.Set_PasswordHash(u"CC1A");
  EXPECT_EQ(r.Password(), u"");
  EXPECT_EQ(r.Get_PasswordHash(), u"CC1A");
  const TProtectedRange before = r;
  // Setting the same hash a second time must leave the object equal to the copy taken before.
  r.Set_PasswordHash(u"CC1A");
  EXPECT_TRUE(r == before);
}

TEST(ProtectedRangeTest, CloneOwnsItsRangeList) {
  TProtectedRange src;
  const std::vector<TXlsCellRange> one{TXlsCellRange(1, 1, 3, 3)};
  src.Set_Ranges(one);
  TProtectedRange copy = src.Clone();
  const std::vector<TXlsCellRange> other{TXlsCellRange(5, 5, 6, 6)};
  // If the clone shared its list with the source, the source would now show the range from 5,5 to
  // 6,6.
  copy.Set_Ranges(other);
  ASSERT_EQ(src.Get_Ranges().size(), 1u);
  EXPECT_EQ(src.Get_Ranges()[0], TXlsCellRange(1, 1, 3, 3));
}

TEST(ProtectedRangeTest, SetRangesRejectsMissingAndEmptyRanges) {
  TProtectedRange r;
  EXPECT_EQ(RaisedMessage([&] { r.Set_Ranges({}); }), u"The parameter \"aRanges\" cannot be null.");
  const std::vector<TXlsCellRange> withNull{TXlsCellRange(1, 1, 1, 1), TXlsCellRange::Null()};
  // The message gives the zero-based position of the null range, here the second entry.
  EXPECT_EQ(RaisedMessage([&] { r.Set_Ranges(withNull); }), u"The parameter \"aRanges[1]\" cannot be null.");
  // The first range of the refused list was valid, yet it was not stored either.
  EXPECT_TRUE(r.Get_Ranges().empty());
}

TEST(ProtectionTest, AsksTheOwnerAndCallsThePasswordHandler) {
  test::TFakeWorkbook xls;
  // Only this flag is set on the workbook, so the one true answer below must come from it.
  xls.HasWorkbookPasswordValue = true;
  TProtection p(&xls);
  EXPECT_TRUE(p.Get_HasWorkbookPassword());
  EXPECT_FALSE(p.Get_RecommendReadOnly());
  EXPECT_FALSE(p.Get_HasSharedWorkbookPassword());
  EXPECT_EQ(p.OpenPassword(), u"");

  TOnPasswordEventArgs args(&xls);
  EXPECT_FALSE(p.AssignedOnPassword());
  p.DoOnPassword(args); // no handler: nothing happens
  EXPECT_EQ(args.Password, u"");
  // The handler gets the protection object as sender and the caller's own arguments by reference,
  // so the password it writes is there once DoOnPassword returns.
  p.OnPassword = [&](TSarvexObject* sender, TOnPasswordEventArgs& e) {
    EXPECT_EQ(sender, &p);
    EXPECT_EQ(e.Xls(), &xls);
    e.Password = u"open sesame";
  };
  EXPECT_TRUE(p.AssignedOnPassword());
  p.DoOnPassword(args);
  EXPECT_EQ(args.Password, u"open sesame");
}

TEST(DocumentCustomPropertyTest, OrdersByIdentifierThenOrdinalName) {
  // Only the identifier and the name vary, so they alone decide the comparisons below.
  const auto p = [](int32_t id, std::u16string name) {
    return TDocumentCustomProperty::Create(std::move(name), u"", id, u"v", 30, u"");
  };
  using C = TDocumentCustomPropertyComparer;
  // The identifier outranks the name: 3 with a comes after 2 with z.
  EXPECT_GT(C::Compare(p(3, u"a"), p(2, u"z")), 0);
  EXPECT_LT(C::Compare(p(2, u"z"), p(3, u"a")), 0);
  // Names are compared by character code, so the upper case A (0x41) comes before the lower case a
  // (0x61).
  EXPECT_LT(C::Compare(p(1, u"Author"), p(1, u"author")), 0);
  EXPECT_EQ(C::Compare(p(1, u"x"), p(1, u"x")), 0);

  const auto e = TDocumentCustomProperty::Empty();
  EXPECT_EQ(e.PropertyId, 0);
  EXPECT_EQ(e.ValueKind, 5);
  // The form without a link argument leaves the link text empty; the other form takes it right
  // after the value.
  EXPECT_EQ(TDocumentCustomProperty::Create(u"n", u"f", 2, u"v", 3, u"x").LinkText, u"");
  EXPECT_EQ(TDocumentCustomProperty::Create(u"n", u"f", 2, u"v", u"link", 3, u"x").LinkText, u"link");
}

} // namespace
} // namespace sarvex
