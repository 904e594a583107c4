/*
 * Builds small property sets byte by byte, wraps them in an in-memory compound file and checks
 * what TOle2Properties makes of them. The helpers nest: Lpstr and Double give value bytes, Typed
 * puts the type in front, PropertySet lays out the stream and LoadFrom reads it back through
 * TOle2File. The tests then cover value types, code pages, damaged sets, dates rewritten in place
 * and strings kept unconverted. Several of them poke fixed byte offsets, so they depend on the
 * exact layout PropertySet produces.
 */
#include "sarvex/xls/Ole2Properties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "CfbBuilder.h"
#include "sarvex/core/SarvexException.h"

using namespace sarvex;
using sarvex::test::BuildCfb;
using sarvex::test::TCfbLayout;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

// Value is copied into the set as it stands. The dictionary, property 0, has no type field, so its
// bytes are given without Typed.
struct TProp {
  uint32_t Id;
  std::vector<uint8_t> Value;  // type and value bytes
};

void U32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The low half goes first, which keeps all eight bytes little-endian.
void U64(std::vector<uint8_t>& b, uint64_t v) {
  U32(b, static_cast<uint32_t>(v));
  U32(b, static_cast<uint32_t>(v >> 32));
}
// The padding keeps the next value on a four-byte boundary, since PropertySet just joins the
// values. For "Title" that is 4 type bytes, 4 length bytes and 6 characters with the terminator:
// 14, filled up to 16.
std::vector<uint8_t> Typed(uint32_t type, std::vector<uint8_t> rest) {
  std::vector<uint8_t> b;
  U32(b, type);
  b.insert(b.end(), rest.begin(), rest.end());
  while (b.size() % 4) b.push_back(0);
  return b;
}
// The stored length counts the terminating zero, so "Title" is written with length 6 and an empty
// string with length 1.
std::vector<uint8_t> Lpstr(const std::string& s) {
  std::vector<uint8_t> b;
  U32(b, static_cast<uint32_t>(s.size() + 1));
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
  return b;
}
std::vector<uint8_t> Double(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  std::vector<uint8_t> b;
  U64(b, bits);
  return b;
}

// A property set with one section holding the properties in the given order.
std::vector<uint8_t> PropertySet(const std::vector<TProp>& props) {
  // Fixed offsets follow from here: the section count is at byte 24, the FMTID at 28 to 43, the
  // section's offset at 44, and the section itself starts at 48 with its size, then the property
  // count at 52 and the id and offset pairs from 56.
  std::vector<uint8_t> b = {0xFE, 0xFF, 0, 0, 5, 1, 2, 0};
  b.resize(24, 0);
  U32(b, 1);
  b.resize(44, 0x11);  // FMTID
  U32(b, 48);
  std::vector<uint8_t> values;
  std::vector<uint8_t> table;
  // Value offsets count from the start of the section, not of the stream. The 8 covers the size
  // and count fields, and each property adds an 8-byte table entry. With one property the first
  // value is at offset 16, which is stream byte 48 + 16 = 64.
  const uint32_t tableSize = 8 + 8 * static_cast<uint32_t>(props.size());
  for (const TProp& p : props) {
    U32(table, p.Id);
    U32(table, tableSize + static_cast<uint32_t>(values.size()));
    values.insert(values.end(), p.Value.begin(), p.Value.end());
  }
  U32(b, tableSize + static_cast<uint32_t>(values.size()));
  U32(b, static_cast<uint32_t>(props.size()));
  b.insert(b.end(), table.begin(), table.end());
  b.insert(b.end(), values.begin(), values.end());
  return b;
}

// The escape ends before the S because S is no hexadecimal digit, so the name starts with the
// single character 5.
const std::u16string Summary = u"\x05SummaryInformation";

// The 5000-byte workbook is above the 4096-byte cutoff and the short set below it, so the set is
// read from the mini stream. The stream must be selected before Load. File and stream are gone on
// return, so the result has to stand without them.
TOle2Properties LoadFrom(const std::vector<uint8_t>& set, bool skip = false) {
  const TCfbLayout cfb = BuildCfb({{u"Workbook", 2, std::vector<uint8_t>(5000, 1)}, {Summary, 2, set}});
  TReadOnlyMemoryStream stream(cfb.Bytes);
  TOle2File file(stream);
  file.SelectStream(Summary);
  TOle2Properties props;
  props.Load(file, skip);
  return props;
}

// Handlers are tried in order, so a library error gives its message and any other standard
// exception gives "std". Tests use this to tell the two apart.
std::u16string Ole2PropertiesErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexException& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return u"std";
  }
  return u"(no error)";
}

// A file time counts 100-nanosecond steps from 1601, 864000000000 to a day, and 109205 days lie
// between that start and day 0 of the date numbers. Day 45000.5 becomes 154205.5 days, or
// 133233552000000000.
uint64_t FileTime(double days) { return static_cast<uint64_t>((days + 109205.0) * 864000000000.0); }

} // namespace

TEST(Ole2PropertiesTest, ValueTypes) {
  // The strings of a vector follow one another after the count, each with its own length. Only the
  // last, "three", has a length that is not a multiple of four, so the vector needs no padding
  // between elements.
  std::vector<uint8_t> vector3;
  U32(vector3, 3);
  for (const char* s : {"one", "two", "three"}) {
    const auto l = Lpstr(s);
    vector3.insert(vector3.end(), l.begin(), l.end());
  }
  std::vector<uint8_t> cy, ft, i8;
  U64(cy, 12345);
  U64(ft, FileTime(45000.5));
  U64(i8, static_cast<uint64_t>(-5));
  const std::vector<TProp> props = {
      {1, Typed(0x02, {0xE4, 0x04})},                       // code page 1252 as VT_I2
      {2, Typed(0x1E, Lpstr("Title"))},
      {3, Typed(0x1E, Lpstr(""))},                          // length 1: empty
      {4, Typed(0x07, Double(45000.75))},
      {5, Typed(0x06, cy)},
      {6, Typed(0x00, {})},
      {7, Typed(0x101E, vector3)},
      {8, Typed(0x0B, {1, 0})},
      {9, Typed(0x05, Double(2.5))},
      {10, Typed(0x14, i8)},
      {12, Typed(0x40, ft)},
      {14, Typed(0x07, Double(1e300))},
      {15, Typed(0x0C, Typed(0x03, {7, 0, 0, 0}))},
      {16, Typed(0x41, {3, 0, 0, 0, 9, 8, 7})},
      {17, Typed(0x1F, {3, 0, 0, 0, 'h', 0, 'i', 0, 0, 0})},
  };
  const TOle2Properties p = LoadFrom(PropertySet(props));
  EXPECT_EQ(p.CodePage(), 1252);
  EXPECT_EQ(p.GetValueAsString(2), u"Title");
  EXPECT_EQ(p.GetValue(3).size(), 1u);
  EXPECT_EQ(p.GetValueAsString(3), u"");
  // The .75 in this date value is dropped, while the file time in property 12 keeps its half day.
  EXPECT_EQ(p.GetValueAsString(4), u"2023-03-15T00:00:00Z");
  // Currency is an integer in ten-thousandths: 12345 reads as 1.2345.
  EXPECT_EQ(p.GetValueAsString(5), u"1.2345");
  EXPECT_TRUE(p.GetValue(6).empty());
  EXPECT_EQ(p.GetValueAsString(6), u"");
  EXPECT_EQ(p.GetValueAsString(7), u"one;two;three");
  EXPECT_EQ(p.GetValueAsString(8), u"TRUE");
  EXPECT_EQ(p.GetValueAsString(9), u"2.5");
  EXPECT_EQ(p.GetValueAsString(10), u"-5");
  EXPECT_EQ(p.GetValueAsString(12), u"2023-03-15T12:00:00Z");
  // 1e300 is far outside the range of dates, and the value is expected back as an Integer instead
  // of failing the load.
  EXPECT_EQ(p.GetValue(14)[0].Kind, TOleProperty::TKind::Integer);
  EXPECT_EQ(p.GetValueAsString(15), u"7");
  // The blob's length of 3 bounds the bytes, so the padding zero that Typed adds is not part of
  // the value.
  EXPECT_EQ(p.GetValue(16)[0].Bytes, (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(p.GetValueAsString(17), u"hi");
  EXPECT_EQ(p.GetValueAsString(99), u"");
  // The same set loaded with skip on leaves out the file time that was read above.
  EXPECT_TRUE(LoadFrom(PropertySet(props), true).GetValue(12).empty());
}

TEST(Ole2PropertiesTest, CodePages) {
  // All-ASCII strings need no converter, even for a code page nobody knows.
  EXPECT_EQ(LoadFrom(PropertySet({{1, Typed(0x02, {0x9F, 0x86})}, {2, Typed(0x1E, Lpstr("plain"))}})).GetValueAsString(2),
            u"plain");
  // The byte E9 is not ASCII, so the unknown code page is now needed, and the failure is not an
  // ESarvexException.
  EXPECT_EQ(Ole2PropertiesErrorOf([] { LoadFrom(PropertySet({{1, Typed(0x02, {0x9F, 0x86})}, {2, Typed(0x1E, Lpstr("\xE9"))}})); }),
            u"std");
  // Windows-1251 text.
  EXPECT_EQ(LoadFrom(PropertySet({{1, Typed(0x02, {0xE3, 0x04})}, {2, Typed(0x1E, Lpstr("\xCF\xF0\xE8"))}}))
                .GetValueAsString(2),
            u"\u041F\u0440\u0438");
  // A UTF-16 set stores its 8-bit strings as UTF-16LE, and its dictionary names by characters.
  std::vector<uint8_t> wide;
  U32(wide, 6);  // bytes, terminator included
  for (int b : {int('O'), 0, 0x3A, 0x04}) wide.push_back(b);
  wide.push_back(0);
  wide.push_back(0);
  std::vector<uint8_t> dict;
  U32(dict, 1);
  U32(dict, 100);
  U32(dict, 3);  // characters, terminator included
  for (int b : {int('a'), 0, int('b'), 0, 0, 0, 0, 0}) dict.push_back(static_cast<uint8_t>(b));  // padded to 4
  // The dictionary stands before the code page here, yet its length of 3 means characters, 6
  // bytes, only under code page 1200. Property 1 must therefore be known before the dictionary is
  // read.
  const TOle2Properties p = LoadFrom(PropertySet({{0, dict}, {1, Typed(0x02, {0xB0, 0x04})}, {2, Typed(0x1E, wide)}}));
  EXPECT_EQ(p.CodePage(), 1200);
  EXPECT_EQ(p.GetValueAsString(2), u"O\u043A");
  ASSERT_EQ(p.GetValue(0).size(), 1u);
  EXPECT_EQ(p.GetValue(0)[0].StringValue, u"ab");
  EXPECT_EQ(p.GetValue(0)[0].NameId, 100u);
}

TEST(Ole2PropertiesTest, BadSetsAreRefused) {
  const std::u16string cannot = u"Sarvex can't read the properties of this file.\" ";
  std::vector<uint8_t> good = PropertySet({{2, Typed(0x1E, Lpstr("Title"))}});
  struct TCase {
    const char* Name;
    std::function<void(std::vector<uint8_t>&)> Damage;
    std::u16string Expected;
  };
  const std::vector<TCase> cases = {
      {"wrong byte order", [](std::vector<uint8_t>& b) { b[0] = 0xFF; }, cannot},
      {"no section", [](std::vector<uint8_t>& b) { b[24] = 0; }, cannot},
      {"huge property count", [](std::vector<uint8_t>& b) { b[52] = 0xFF; b[53] = 0xFF; }, cannot},
      {"string longer than the stream", [](std::vector<uint8_t>& b) {
         // The table's offset byte at 60 holds 16, so this is byte 68, the string's length after
         // its type. It becomes 0x7FFFFFF0.
         const size_t at = 48 + b[60] + 4;
         b[at] = 0xF0; b[at + 1] = 0xFF; b[at + 2] = 0xFF; b[at + 3] = 0x7F;
       }, u"End of stream reached with"},
      {"section past the end", [](std::vector<uint8_t>& b) { b[44] = 0xF0; b[45] = 0xFF; }, u"End of stream reached with"},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    std::vector<uint8_t> bad = good;
    t.Damage(bad);
    // Only the start is compared, because the end-of-stream message goes on after the expected
    // text.
    EXPECT_TRUE(Ole2PropertiesErrorOf([&] { LoadFrom(bad); }).starts_with(t.Expected)) << t.Name;
  }
  std::vector<uint8_t> vec;
  U32(vec, 0x7FFFFFFF);
  EXPECT_EQ(Ole2PropertiesErrorOf([&] { LoadFrom(PropertySet({{7, Typed(0x101E, vec)}})); }), cannot);
  // Eight-byte elements: a count that fits the bytes left only at one byte each.
  std::vector<uint8_t> longs;
  U32(longs, 40);
  longs.resize(longs.size() + 80, 0);
  EXPECT_EQ(Ole2PropertiesErrorOf([&] { LoadFrom(PropertySet({{7, Typed(0x1014, longs)}})); }), cannot);
  // The counterpart that must load: 10 elements of 8 bytes fill the 80 bytes exactly, where the 40
  // above would need 320.
  std::vector<uint8_t> ten;
  U32(ten, 10);
  ten.resize(ten.size() + 80, 0);
  EXPECT_EQ(LoadFrom(PropertySet({{7, Typed(0x1014, ten)}})).GetValue(7).size(), 10u);
  std::vector<uint8_t> nested;
  // Variants that hold variants, 21 deep with the outer type. A single level is accepted in
  // ValueTypes.
  for (int i = 0; i < 20; ++i) U32(nested, 0x0C);
  EXPECT_EQ(Ole2PropertiesErrorOf([&] { LoadFrom(PropertySet({{7, Typed(0x0C, nested)}})); }), cannot);
  // A repeated id is refused too, but with a standard exception rather than the library's message.
  EXPECT_EQ(Ole2PropertiesErrorOf([&] { LoadFrom(PropertySet({{2, Typed(0x1E, Lpstr("a"))}, {2, Typed(0x1E, Lpstr("b"))}})); }), u"std");
}

TEST(Ole2PropertiesTest, FileTimesArePatchedInPlace) {
  std::vector<uint8_t> ft;
  U64(ft, FileTime(40000));
  // 13 is stored before 12; a date stored as text is left alone.
  const std::vector<uint8_t> set =
      PropertySet({{13, Typed(0x40, ft)}, {2, Typed(0x1E, Lpstr("keep"))}, {12, Typed(0x40, ft)}});
  const TCfbLayout cfb = BuildCfb({{u"Workbook", 2, std::vector<uint8_t>(5000, 1)}, {Summary, 2, set}});
  TMemoryStream stream(cfb.Bytes);
  {
    TOle2File file(stream);
    file.SelectStream(Summary);
    TOle2Properties::SetFileTimes(file, true, 45000.25, 45001.5, true);
  }
  // This copy is both the file read back below and the reference for the refused call later on.
  std::vector<uint8_t> after(stream.Memory().begin(), stream.Memory().end());
  EXPECT_EQ(after.size(), cfb.Bytes.size());
  TReadOnlyMemoryStream again(after);
  TOle2File file(again);
  file.SelectStream(Summary);
  EXPECT_EQ(file.Length(), static_cast<int64_t>(set.size()));
  TOle2Properties p;
  p.Load(file, false);
  EXPECT_EQ(p.GetValueAsString(12), u"2023-03-15T06:00:00Z");
  EXPECT_EQ(p.GetValueAsString(13), u"2023-03-16T12:00:00Z");
  EXPECT_EQ(p.GetValueAsString(2), u"keep");
  {
    // A date that has no file time is refused before the other one is written.
    stream.SetPosition(0);
    TOle2File f(stream);
    f.SelectStream(Summary);
    // Property 12 gets the impossible date and 13 a valid one that differs from what it holds. As
    // 13 is stored first, writing while walking the table would change it before 12 fails, and the
    // comparison below would show that.
    EXPECT_THROW(TOle2Properties::SetFileTimes(f, true, 1e300, 40000, true), std::exception);
  }
  EXPECT_TRUE(std::equal(after.begin(), after.end(), stream.Memory().begin()));

  const std::vector<uint8_t> textDate = PropertySet({{12, Typed(0x1E, Lpstr("2001"))}});
  const TCfbLayout cfb2 = BuildCfb({{u"Workbook", 2, std::vector<uint8_t>(5000, 1)}, {Summary, 2, textDate}});
  TMemoryStream stream2(cfb2.Bytes);
  {
    TOle2File f2(stream2);
    f2.SelectStream(Summary);
    TOle2Properties::SetFileTimes(f2, true, 45000, 45000, true);
  }
  EXPECT_TRUE(std::equal(cfb2.Bytes.begin(), cfb2.Bytes.end(), stream2.Memory().begin()));
}

TEST(Ole2PropertiesTest, UnconvertedStringsAndNames) {
  LazyEncoding ascii(0x869F);  // a code page nobody knows
  struct TCase {
    std::vector<uint8_t> Bytes;
    bool Unicode;
    std::u16string Expected;
  };
  // Trailing zeros are cut, two of them in the first case, and empty input gives an empty string.
  // All four cases share one encoding, so the check after the loop covers the UTF-16 ones as well.
  for (const TCase& t : {TCase{{'a', 'b', 0, 0}, false, u"ab"}, TCase{{'a', 0, 0x3A, 0x04, 0, 0}, true, u"a\u043A"},
                         TCase{{0, 0}, false, u""}, TCase{{}, true, u""}}) {
    EXPECT_EQ(TUnconvertedString::Create(t.Bytes, t.Unicode).ConvertToString(ascii), t.Expected);
  }
  EXPECT_FALSE(ascii.EncodingCreated()) << "ASCII text needs no converter";

  const TOleProperty name = TOleProperty::FromUnconvertedName(
      TUnconvertedOlePropertyName::Create(7, TUnconvertedString::Create({'x', 0}, false)));
  EXPECT_EQ(name.Kind, TOleProperty::TKind::String);
  EXPECT_TRUE(name.IsName && name.NotConverted);
  EXPECT_EQ(name.NameId, 7u);
  EXPECT_EQ(name.ToString(), u"") << "not converted yet";
  EXPECT_EQ(TOleProperty::FromDateTime(45000.5).ToString(), u"2023-03-15T12:00:00Z");
  EXPECT_EQ(TOleProperty::FromSingle(0.5f).ToString(), u"0.5");
  EXPECT_EQ(TOleProperty::FromBytes({1, 2}).ToString(), u"");
  EXPECT_EQ(TOleProperty::FromString(u"s").ToString(), u"s");
}
