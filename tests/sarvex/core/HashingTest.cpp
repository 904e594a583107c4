#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <string>
#include <vector>

#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/VevStringComparer.h"

using namespace sarvex;

namespace {

std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

} // namespace

// Published MurmurHash3 x86_32 vectors: every tail length and non-zero seeds.
TEST(HashingTest, ByteBlocksMatchPublishedVectors) {
  struct Case {
    std::string_view data;
    uint32_t seed;
    uint32_t expected;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"", 1, 0x514e28b7u},
      {"", 0xffffffffu, 0x81f16f39u},
      {std::string_view("\0\0\0\0", 4), 0, 0x2362f9deu},
      {"abc", 0, 0xb3dd93fau},
      {"aaaa", 0x9747b28cu, 0x5a97808au},
      {"Hello, world!", 0x9747b28cu, 0x24884cbau},
      {"The quick brown fox jumps over the lazy dog", 0x9747b28cu, 0x2fa826cdu},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(SarvexHash(Bytes(c.data), c.seed)), c.expected) << c.data;
    EXPECT_EQ(static_cast<uint32_t>(SarvexHash(c.data.data(), c.data.size(), c.seed)), c.expected) << c.data;
  }
}

// Strings hash as UTF-16LE bytes: odd lengths take the 2-byte tail, even lengths none.
TEST(HashingTest, StringsHashTheirUtf16LeBytes) {
  struct Case {
    std::u16string_view s;
    int32_t expected;
  };
  const Case cases[] = {
      {u"", 0},
      {u"a", 1867108634},
      {u"ab", 374890698},
      {u"abc", 1118836419},
      {u"abcd", 1157274932},
      {u"Sheet1", 885117848},
      {u"\u20ac", -2104699269},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SarvexHash(c.s), c.expected);
    EXPECT_EQ(SwitchHash(c.s), c.expected);
    EXPECT_EQ(HashCoder::Hash(c.s), c.expected);
  }
  const uint8_t aBytes[] = {0x61, 0x00};
  EXPECT_EQ(SarvexHash(u"a"), SarvexHash(std::span<const uint8_t>(aBytes), 0));
  // Usable as switch case constants.
  static_assert(SwitchHash(u"a") == 1867108634);
}

// The index hash reads four units a word and the rest one by one; a text hashes alike as bytes
// and as UTF-16 at every length around those steps, and a change of any one unit changes it.
TEST(HashingTest, UnitsHashAgreesForLatin1BytesAndUtf16) {
  const std::string latin1 = "Payee 1234/26 caf\xE9 \xFF\x80\x01";
  for (size_t length = 0; length <= latin1.size(); ++length) {
    const std::span<const uint8_t> bytes = Bytes(latin1).first(length);
    const std::u16string wide(bytes.begin(), bytes.end());
    const uint32_t hash = UnitsHash(bytes);
    EXPECT_EQ(hash, UnitsHash(std::span<const char16_t>(wide.data(), wide.size()))) << length;
    for (size_t i = 0; i < length; ++i) {
      std::u16string changed = wide;
      changed[i] = static_cast<char16_t>(changed[i] ^ 0x01);
      EXPECT_NE(hash, UnitsHash(std::span<const char16_t>(changed.data(), changed.size()))) << length << " " << i;
      changed[i] = static_cast<char16_t>(wide[i] | 0x100); // beyond Latin-1
      EXPECT_NE(hash, UnitsHash(std::span<const char16_t>(changed.data(), changed.size()))) << length << " " << i;
    }
  }
  // Texts that differ only by trailing zero units do not collide.
  const std::u16string zeros(9, u'\0');
  for (size_t length = 0; length < zeros.size(); ++length)
    EXPECT_NE(UnitsHash(std::span<const char16_t>(zeros.data(), length)),
              UnitsHash(std::span<const char16_t>(zeros.data(), length + 1)))
        << length;
}

TEST(HashingTest, HashCoderValues) {
  EXPECT_EQ(HashCoder::HashCaseInsensitive(u""), 0);
  EXPECT_EQ(HashCoder::HashCaseInsensitive(u"ABC"), HashCoder::Hash(u"abc"));
  EXPECT_EQ(HashCoder::HashCaseInsensitive(u"\u00c9T\u00c9"), HashCoder::Hash(u"\u00e9t\u00e9"));
  EXPECT_EQ(HashCoder::Hash(true), 1);
  EXPECT_EQ(HashCoder::Hash(false), 0);
  EXPECT_EQ(HashCoder::Hash(int64_t{1}), 1392991556);
  EXPECT_EQ(HashCoder::Hash(std::span<const uint8_t>()), 0);
  EXPECT_EQ(HashCoder::Hash(Bytes("abc")), static_cast<int32_t>(0xb3dd93fau));

  EXPECT_EQ(HashCoder::Hash(0.0), -275227671);
  EXPECT_EQ(HashCoder::Hash(-0.0), HashCoder::Hash(0.0));
  EXPECT_EQ(HashCoder::Hash(1.0), -618391988);
  EXPECT_EQ(HashCoder::Hash(-2.5), -1628862066);

  EXPECT_EQ(HashCoder::GetHash({}), 17);
  EXPECT_EQ(HashCoder::GetHash({1, 2, 3}), -1649461029);
  EXPECT_EQ(HashCoder::Hash(std::span<const std::u16string>()), 7);
  const std::vector<std::u16string> ab{u"a", u"b"};
  EXPECT_EQ(HashCoder::Hash(ab), -252117572);
  EXPECT_EQ(HashCoder::IncrementalHash(5, 9), HashCoder::GetHashIncremental(5, 9));
}

TEST(HashingTest, GetHashObjCodesEachKind) {
  struct Obj : TSarvexObject {
    int32_t GetHashCode() const override { return 42; }
  } obj;
  const TSarvexObject* none = nullptr;
  const int32_t expected = HashCoder::GetHash(
      {7, 1, HashCoder::Hash(u"x"), HashCoder::Hash(1.0), HashCoder::Hash(u"s"), 42, 0, HashCoder::Hash(int64_t{5}), 0});
  EXPECT_EQ(HashCoder::GetHashObj({7, true, 'x', 1.0, u"s", &obj, none, int64_t{5}, char16_t(u'w')}), expected);
  // 8-bit characters are ANSI text.
  EXPECT_EQ(HashCoder::GetHashObj({'\x80'}), HashCoder::GetHash({HashCoder::Hash(u"\u20ac")}));
}

TEST(StringComparerTest, OrdinalCompareEqualsAndHash) {
  const auto& cs = *TVevStringComparer::Ordinal();
  const auto& ci = *TVevIStringComparer::Ordinal();
  EXPECT_TRUE(cs.CaseSensitive());
  EXPECT_FALSE(ci.CaseSensitive());

  EXPECT_EQ(cs.Compare(u"ab", u"abc"), -1);
  EXPECT_EQ(cs.Compare(u"b", u"a"), 1);
  EXPECT_EQ(cs.Compare(u"abc", u"abc"), 0);
  // Byte order of UTF-16LE: U+0100 (00 01) sorts before U+00FF (FF 00).
  EXPECT_LT(cs.Compare(u"\u0100", u"\u00ff"), 0);
  EXPECT_EQ(cs.Compare(u"\u0100", u"\u00ff"), 0x00 - 0xff);
  EXPECT_EQ(cs.Compare(u"\u0201", u"\u0101"), 1); // low bytes equal, high bytes decide

  EXPECT_FALSE(cs.Equals(u"Sheet1", u"SHEET1"));
  EXPECT_NE(cs.GetHashCode(u"Sheet1"), cs.GetHashCode(u"SHEET1"));
  EXPECT_TRUE(ci.Equals(u"Sheet1", u"SHEET1"));
  EXPECT_EQ(ci.GetHashCode(u"Sheet1"), ci.GetHashCode(u"SHEET1"));
  EXPECT_EQ(ci.Compare(u"Sheet1", u"SHEET1"), 0);
  EXPECT_EQ(ci.GetHashCode(u"Sheet1"), SarvexHash(u"sheet1"));
  EXPECT_TRUE(ci.Equals(u"\u00c4pfel", u"\u00e4PFEL"));

  EXPECT_EQ(StringComparer::InvariantCulture().get(), &cs);
  EXPECT_EQ(StringComparer::InvariantCultureIgnoreCase().get(), &ci);
  EXPECT_EQ(StringComparer::OrdinalIgnoreCase().get(), &ci);
}

// Case-insensitive hashes and comparisons must not move with the default locale: under Turkish
// rules a locale-dependent mapping lower-cases I to a dotless i and the dotted capital I to a
// plain i, which would change stored hash codes and key equality.
TEST(StringComparerTest, CaseFoldingIgnoresTheDefaultLocale) {
  const std::string saved = uloc_getDefault();
  struct TRestore {
    const std::string& Name;
    ~TRestore() {
      UErrorCode status = U_ZERO_ERROR;
      uloc_setDefault(Name.c_str(), &status);
    }
  } restore{saved};
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault("tr_TR", &status);
  ASSERT_TRUE(U_SUCCESS(status));

  const auto& ci = *TVevIStringComparer::Ordinal();
  EXPECT_EQ(HashCoder::HashCaseInsensitive(u"\u0130I"), HashCoder::Hash(u"i\u0307i"));
  EXPECT_EQ(ci.GetHashCode(u"\u00c9I"), SarvexHash(u"\u00e9i"));
  EXPECT_TRUE(ci.Equals(u"\u00c9I", u"\u00e9i"));
  EXPECT_FALSE(ci.Equals(u"\u0130", u"i"));
  EXPECT_EQ(ci.Compare(u"\u00c9I", u"\u00e9i"), 0);
}
