// The shape option bag: names and storage types, booleans packed into group options, 16.16
// numbers, texts by encoding, byte arrays shared by identity, typed setters, cloning, and the
// font reference of a shape.
#include <gtest/gtest.h>

#include <stdexcept>

#include "../core/ErrorOf.h"
#include "sarvex/drawing/HLinkFactory.h"
#include "sarvex/drawing/ShapeFont.h"
#include "sarvex/drawing/ShapeOptions.h"
#include "sarvex/xls/XorEncryption.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {
// A std::span has no operator==, so the bytes are copied into a vector that EXPECT_EQ can compare
// and print.
std::vector<uint8_t> BytesOf(const TShapeOptionList& bag, TShapeOption id) {
  const std::span<const uint8_t> b = bag.Get_Item(id).Get_AsByteArray();
  return {b.begin(), b.end()};
}
} // namespace

// Each id is checked for both its name and its storage type. Untyped alone does not mean an
// unknown id: 505 has a name and no type, while 5 and 2000 have neither and give an empty name
// instead of an error.
TEST(ShapeOptionsTest, NamesAndStorageTypes) {
  struct Case {
    int32_t Id;
    const char16_t* Name;
    TShapeOptionType Type;
  };
  const Case cases[] = {
      {0, u"None", TShapeOptionType::Untyped},          {4, u"Rotation", TShapeOptionType::Fixed1616},
      {119, u"LockRotation", TShapeOptionType::Bool},    {133, u"WrapText", TShapeOptionType::Int32},
      {260, u"pib", TShapeOptionType::Image},            {505, u"fInsetPen", TShapeOptionType::Untyped},
      {575, u"fshadowObscured", TShapeOptionType::Bool}, {898, u"pihlShape", TShapeOptionType::Hyperlink},
      {937, u"xlsxShapeDefinition", TShapeOptionType::Bytes},
      {1551, u"lineBottomDashStyle", TShapeOptionType::Bytes},
      {5, u"", TShapeOptionType::Untyped},               {2000, u"", TShapeOptionType::Untyped},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TShapeOptionRTTI(TShapeOption{c.Id}), c.Name) << c.Id;
    EXPECT_EQ(TShapeOptionList::ShapeOptionType(TShapeOption{c.Id}), c.Type) << c.Id;
  }
  EXPECT_EQ(static_cast<int32_t>(TShapeOption::fPrint), 959);
  EXPECT_EQ(TShapeOptionValueTypeRTTI(TShapeOptionValueType::ImageByteArray), u"ImageByteArray");
  // 9 is cast in from outside the named values; the lookup answers with empty text and does not
  // throw.
  EXPECT_EQ(TShapeOptionValueTypeRTTI(TShapeOptionValueType{9}), u"");
}

// Booleans have no entry of their own. CalcBoolKey turns one into the option that stores its group
// and a bit position; the group's number holds the values in its low 16 bits and, 16 bits higher,
// a use bit that tells a stored false from a flag never set.
TEST(ShapeOptionsTest, BooleansLiveInTheirGroupWithUseBits) {
  int32_t bit;
  EXPECT_EQ(TShapeOptionList::CalcBoolKey(TShapeOption::fHidden, bit), TShapeOption::fPrint);
  EXPECT_EQ(bit, 1);
  // The position counts down from the group's last id: LockRotation is 119 and gets 8, so its
  // group ends at 127.
  EXPECT_EQ(TShapeOptionList::CalcBoolKey(TShapeOption::LockRotation, bit), TShapeOption::fLockAgainstGrouping);
  EXPECT_EQ(bit, 8);
  // The line group ends before the untyped fInsetPen ids.
  EXPECT_EQ(TShapeOptionList::CalcBoolKey(TShapeOption::fArrowheadsOK, bit), TShapeOption::fNoLineDrawDash);
  EXPECT_EQ(bit, 4);
  // An option that is not a boolean comes back as its own key with bit 0, so the key has to be
  // compared with the id to tell the two cases apart.
  EXPECT_EQ(TShapeOptionList::CalcBoolKey(TShapeOption::lineWidth, bit), TShapeOption::lineWidth);
  EXPECT_EQ(bit, 0);

  TShapeOptionList bag;
  // Position 1 gives the value bit 0x2 and the use bit 0x2 << 16, together 0x00020002.
  bag.SetBool(TShapeOption::fHidden, true);
  EXPECT_EQ(bag.AsLong(TShapeOption::fPrint, -1), 0x00020002);
  // Storing false still sets the use bit, here 0x00010000, and leaves the value bit clear. The
  // bits of fHidden in the same number must survive, hence 0x00030002.
  bag.SetBool(TShapeOption::fPrint, false);
  EXPECT_EQ(bag.AsLong(TShapeOption::fPrint, -1), 0x00030002);
  // The default passed in is the opposite of the stored value here and in the next check, so the
  // result can only come from the bag.
  EXPECT_FALSE(bag.AsBool(TShapeOption::fPrint, true));
  EXPECT_TRUE(bag.AsBool(TShapeOption::fHidden, false));
  EXPECT_TRUE(bag.AsBool(TShapeOption::fOneD, true)); // use bit clear: the default

  const std::vector<uint8_t> blob{1, 2, 3};
  // The blob takes the place of the group's number under the same key. Reading a flag must then
  // give the default that was passed, not throw.
  bag.SetByteArray(TShapeOption::fPrint, blob, false);
  EXPECT_TRUE(bag.AsBool(TShapeOption::fHidden, true));
}

TEST(ShapeOptionsTest, NumbersTextsAndBytes) {
  TShapeOptionList bag;
  // The third argument is the default. A value equal to it is not stored, so the bag stays empty.
  bag.SetLong(TShapeOption::lineWidth, 5, 5);
  EXPECT_EQ(bag.Get_Count(), 0);
  bag.SetLong(TShapeOption::lineWidth, 9525, 0);
  // Going back to the default clears the 9525 stored before, and the option then reads as an empty
  // value.
  bag.SetLong(TShapeOption::lineWidth, 0, 0);
  EXPECT_TRUE(bag.Get_Item(TShapeOption::lineWidth).Get_IsEmpty());

  // In 16.16 the upper half is the whole part and the lower half counts 1/65536: 0x00018000 is 1 +
  // 32768/65536 = 1.5.
  bag.Add(TShapeOption::fillOpacity, TShapeOptionValue::Create(0x00018000));
  // As an int64 this is the positive number 4294901760. As1616 has to take its low 32 bits as
  // signed, -65536, to arrive at -1.0.
  bag.Add(TShapeOption::Rotation, TShapeOptionValue::Create(int64_t{0xFFFF0000}));
  EXPECT_EQ(bag.As1616(TShapeOption::fillOpacity, 0), 1.5);
  EXPECT_EQ(bag.As1616(TShapeOption::Rotation, 0), -1.0);
  EXPECT_EQ(TShapeOptionList::Get1616(0xFFFF8000), -0.5);
  // 1.3 * 65536 is 85196.8, and the expected 0x14CCC is 85196: the fraction is cut off, not
  // rounded.
  EXPECT_EQ(TShapeOptionList::Encode1616(1.3), 0x00014CCC);
  EXPECT_EQ(TShapeOptionList::Encode1616(-0.5), -32768);

  // One stored number has two readings: as signed 32 bits it is -2, as unsigned 4294967294.
  bag.Add(TShapeOption::lineColor, TShapeOptionValue::Create(int64_t{0xFFFFFFFE}));
  EXPECT_EQ(bag.AsSignedLong(TShapeOption::lineColor, 0), -2);
  EXPECT_EQ(bag.AsUInt32(TShapeOption::lineColor, 0), 0xFFFFFFFEu);
  EXPECT_EQ(bag.AsUInt32(TShapeOption::lineStyle, 7), 7u);

  // The option id selects the encoding, and the terminator is as wide as one unit of it: two bytes
  // each in wzName, one in gtextRTF, and UTF-8 in wzEquationXML, where the accented letter takes
  // the two bytes C3 A9.
  bag.SetString(TShapeOption::wzName, u"A");
  bag.SetString(TShapeOption::gtextRTF, u"A");
  bag.SetString(TShapeOption::wzEquationXML, u"\u00e9");
  EXPECT_EQ(BytesOf(bag, TShapeOption::wzName), (std::vector<uint8_t>{0x41, 0, 0, 0}));
  EXPECT_EQ(BytesOf(bag, TShapeOption::gtextRTF), (std::vector<uint8_t>{0x41, 0}));
  EXPECT_EQ(BytesOf(bag, TShapeOption::wzEquationXML), (std::vector<uint8_t>{0xC3, 0xA9, 0}));
  EXPECT_EQ(bag.AsUnicodeString(TShapeOption::wzEquationXML, u""), u"\u00e9");
  // Three zero units follow the two letters; none of them may end up in the text that is read
  // back.
  const std::vector<uint8_t> ab{0x41, 0, 0x42, 0, 0, 0, 0, 0, 0, 0};
  bag.SetByteArray(TShapeOption::wzDescription, ab, false);
  EXPECT_EQ(bag.AsUnicodeString(TShapeOption::wzDescription, u"x"), u"AB");
  // Empty text reads like an absent option: the caller gets its default, not an empty string.
  bag.SetString(TShapeOption::wzName, u"");
  EXPECT_EQ(bag.AsUnicodeString(TShapeOption::wzName, u"none"), u"none");
  // Asking for a number where bytes are stored gives the default and raises no error.
  EXPECT_EQ(bag.AsLong(TShapeOption::wzDescription, 42), 42);

  // Bytes stored as an image are not handed out by AsByteArray, which returns an empty array,
  // while the same ten bytes stored with SetByteArray come back whole.
  bag.SetImage(TShapeOption::pib, ab);
  EXPECT_TRUE(bag.AsByteArray(TShapeOption::pib).empty());
  EXPECT_EQ(bag.AsByteArray(TShapeOption::wzDescription), ab);
  bag.SetByteArray(TShapeOption::pib, {}, true);
  EXPECT_TRUE(bag.Get_Item(TShapeOption::pib).Get_IsEmpty());
}

// The storage type of the option, not the type of the argument, decides what is stored. The same
// double becomes a whole number for one option, a 16.16 number for another and an error for a
// third.
TEST(ShapeOptionsTest, SetValueFollowsTheStorageType) {
  TShapeOptionList bag;
  // fillColor holds a whole number, so 1.9 is cut to 1.
  bag.SetValue(TShapeOption::fillColor, 1.9);
  EXPECT_EQ(bag.AsLong(TShapeOption::fillColor, 0), 1);
  bag.SetValue(TShapeOption::Rotation, 2.5);
  EXPECT_EQ(bag.As1616(TShapeOption::Rotation, 0), 2.5);
  // Zero is the default for a 16.16 option, so setting it removes the 2.5 stored above.
  bag.SetValue(TShapeOption::Rotation, 0.0);
  EXPECT_TRUE(bag.Get_Item(TShapeOption::Rotation).Get_IsEmpty());
  bag.SetValue(TShapeOption::wzName, u"Box");
  EXPECT_EQ(bag.AsUnicodeString(TShapeOption::wzName, u""), u"Box");
  bag.SetValue(TShapeOption::fHidden, true);
  EXPECT_TRUE(bag.AsBool(TShapeOption::fHidden, false));

  // An image option refuses numbers and, below, plain bytes as well; an untyped option refuses a
  // boolean even though its name looks like one. Id 5 has no name, so its message quotes an empty
  // one.
  EXPECT_EQ(ErrorOf([&] { bag.SetValue(TShapeOption::pib, 3.0); }), u"Value type is invalid for ShapeOption \"pib\".");
  EXPECT_EQ(ErrorOf([&] { bag.SetValue(TShapeOption::fInsetPen, true); }),
            u"Value type is invalid for ShapeOption \"fInsetPen\".");
  EXPECT_EQ(ErrorOf([&] { bag.SetBytes(TShapeOption::pib, std::vector<uint8_t>{1}); }),
            u"Value type is invalid for ShapeOption \"pib\".");
  EXPECT_EQ(ErrorOf([&] { bag.SetValue(TShapeOption{5}, u"x"); }), u"Value type is invalid for ShapeOption \"\".");
  // 1e300 is far beyond what 16.16 can hold. Just the first 30 characters are compared, so the
  // message is pinned no further than the start of the parameter name.
  EXPECT_EQ(ErrorOf([&] { bag.SetValue(TShapeOption::Rotation, 1e300); }).substr(0, 30),
            u"Invalid value for parameter \"v");

  EXPECT_EQ(ErrorOf([&] { (void)TShapeOptionValue::Null().Get_AsNumber(); }),
            u"Incompatible Types: Value is of type Empty and should be of type Number.");
  // Links are read out of stored bytes, which is why the message asks for a ByteArray and not for
  // a hyperlink.
  EXPECT_EQ(ErrorOf([&] { (void)TShapeOptionValue::Create(5).Get_AsHyperlink(); }),
            u"Incompatible Types: Value is of type Number and should be of type ByteArray.");
}

TEST(ShapeOptionsTest, HyperlinksAndTheFactory) {
  TShapeOptionList bag;
  const TDrawingHyperlink link = TDrawingHyperlink::Create(u"https://example.com/", u"", u"tip", u"", false, false, false);
  bag.SetByteArray(TShapeOption::pihlShape, std::vector<uint8_t>{1, 2, 3}, false);
  // The link replaces the three bytes stored just before; were they still there, reading the
  // option could not give back an equal link.
  bag.SetValue(TShapeOption::pihlShape, link);
  EXPECT_EQ(bag.AsHyperLink(TShapeOption::pihlShape, TDrawingHyperlink::Null()), link);
  EXPECT_EQ(bag.AsHyperLink(TShapeOption::hyperlinkHint, link), link);

  // Stored bytes are read through the registered factory, which gets them behind an empty range.
  class TFactory : public THLinkFactory {
  public:
    // The bytes are copied so that the test can look at them after the call, and the fixed address
    // proves that the result came through this factory.
    THyperLink GetHyperlinkProperties(std::span<const uint8_t> bytes) override {
      Seen.assign(bytes.begin(), bytes.end());
      return THyperLink::Create(THyperLinkType::URL, u"https://x.org/", u"", u"", u"");
    }
    int32_t CalcHash(std::u16string_view) override { return 0; }
    std::vector<uint8_t> Seen;
  };
  TShapeOptionList stored;
  stored.SetByteArray(TShapeOption::pihlShape, std::vector<uint8_t>{7, 8}, false);
  // The factory is shared by the whole process, so one left by another test is dropped first.
  // Without a factory, stored bytes raise an error even though the caller passed a default link.
  THLinkFactory::ReleaseFactory();
  EXPECT_THROW((void)stored.AsHyperLink(TShapeOption::pihlShape, link), std::runtime_error);
  auto factory = std::make_unique<TFactory>();
  // AssignFactory takes ownership, so this raw pointer is good only until ReleaseFactory; Seen
  // must be read before that.
  TFactory* f = factory.get();
  THLinkFactory::AssignFactory(std::move(factory));
  EXPECT_EQ(stored.AsHyperLink(TShapeOption::pihlShape, link).Url, u"https://x.org/");
  // Eight zero bytes stand in front of the stored 7 and 8, so a factory has to start reading the
  // body at offset 8.
  EXPECT_EQ(f->Seen, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 7, 8}));
  THLinkFactory::ReleaseFactory();
}

TEST(ShapeOptionsTest, EqualityByIdentityOfBytesAndCloning) {
  const std::vector<uint8_t> vertices{1, 2, 3, 4};
  IShapeOptionListPtr a = TShapeOptionList_Create(), b = TShapeOptionList_Create();
  // Both bags are given the same four bytes, yet they are unequal: byte arrays compare by the
  // stored array itself, not by content.
  a->SetBytes(TShapeOption::pVertices, vertices);
  b->SetBytes(TShapeOption::pVertices, vertices);
  EXPECT_FALSE(a->Equals(b.get()));

  a->SetBool(TShapeOption::fHidden, true);
  a->Add(TShapeOption::pib, TShapeOptionValue::Create(true, 3));
  // The clone shares the byte array with its source, otherwise the two could not be equal. The
  // picture flag it drops does not count in Equals.
  IShapeOptionListPtr c = a->Clone();
  EXPECT_TRUE(a->Equals(c.get()));
  EXPECT_TRUE(c->Equals(a.get()));
  EXPECT_FALSE(c->Get_Item(TShapeOption::pib).IsBlip); // a clone drops the picture flag
  c->SetLong(TShapeOption::lineWidth, 12700, 0);
  EXPECT_FALSE(a->Equals(c.get()));
  EXPECT_EQ(a->Get_Item(TShapeOption::lineWidth).Kind, TShapeOptionValueType::Empty);
  // The keys are pVertices, the fPrint group that holds fHidden, and pib. Neither the clone's new
  // width nor reading the absent lineWidth added one here.
  EXPECT_EQ(a->Get_Keys().size(), 3u);
}

TEST(ShapeOptionsTest, ShapeFontComparesSchemeAndColour) {
  const TDrawingColor red = TDrawingColor::FromRgb(255, 0, 0), blue = TDrawingColor::FromRgb(0, 0, 255);
  IShapeFontPtr a = TShapeFont_Create(TFontScheme::Minor, red);
  IShapeFontPtr b = TShapeFont_Create(TFontScheme::Minor, red);
  EXPECT_TRUE(a->Equals(b.get()));
  // Equal fonts must hash alike, or lookups in hashed containers would miss them.
  EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
  EXPECT_FALSE(a->Equals(TShapeFont_Create(TFontScheme::Major, red).get()));
  // An object of another class has to compare as unequal, not be cast to a font.
  TSarvexObject other;
  EXPECT_FALSE(a->Equals(&other));
  IShapeFontPtr c = a->Clone();
  c->Set_ThemeColor(blue);
  EXPECT_EQ(a->Get_ThemeColor(), red);
  EXPECT_FALSE(a->Equals(c.get()));
}

TEST(ShapeOptionsTest, RegisteredFactoryReadsHLinkBodies) {
  // Writes a little-endian 32-bit count of characters including the terminator, then UTF-16 text
  // and two zero bytes. "part" has the count 5 and takes 4 + 10 = 14 bytes.
  auto counted = [](std::vector<uint8_t>& out, std::u16string_view text) {
    const uint32_t n = static_cast<uint32_t>(text.size() + 1);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    for (char16_t c : text) out.insert(out.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
    out.insert(out.end(), {0, 0});
  };
  // Class id, the number 2 and the flags, the last two as little-endian 32-bit values. The flags
  // tell the reader which parts follow, so they must match what is appended afterwards.
  auto header = [](uint32_t flags) {
    std::vector<uint8_t> out(16, 0xAA); // class id
    out.insert(out.end(), {2, 0, 0, 0});
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(flags >> (8 * i)));
    return out;
  };
  // A URL moniker with a description and a mark.
  std::vector<uint8_t> url = header(0x01 | 0x02 | 0x08 | 0x10);
  counted(url, u"Example");
  url.insert(url.end(), {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11, 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B});
  const std::u16string address = u"https://example.com/";
  // This length is in bytes, unlike the character counts written by counted: the address has 20
  // characters, so it is (20 + 1) * 2 = 42.
  const uint32_t bytes = static_cast<uint32_t>((address.size() + 1) * 2);
  for (int i = 0; i < 4; ++i) url.push_back(static_cast<uint8_t>(bytes >> (8 * i)));
  for (char16_t c : address) url.insert(url.end(), {static_cast<uint8_t>(c), 0});
  url.insert(url.end(), {0, 0});
  counted(url, u"part");
  // A place in this workbook.
  std::vector<uint8_t> place = header(0x08);
  counted(place, u"Sheet1!A1");

  // Registers the built-in factory that Get_AsHyperlink needs; the shutdown at the end undoes it.
  InitSarvexHLink();
  TShapeOptionList bag;
  bag.SetByteArray(TShapeOption::pihlShape, url, false);
  const THyperLink link = bag.Get_Item(TShapeOption::pihlShape).Get_AsHyperlink();
  EXPECT_EQ(link.Text, address);
  EXPECT_EQ(link.Description, u"Example");
  EXPECT_EQ(link.TextMark, u"part");
  // The parsed link keeps address and mark apart, while the drawing link joins them with "#".
  EXPECT_EQ(bag.AsHyperLink(TShapeOption::pihlShape, TDrawingHyperlink::Null()).Url, u"https://example.com/#part");
  bag.SetByteArray(TShapeOption::pihlShape, place, false);
  EXPECT_EQ(bag.Get_Item(TShapeOption::pihlShape).Get_AsHyperlink().LinkType, THyperLinkType::CurrentWorkbook);
  // A body cut short is refused, not read past its end.
  url.resize(url.size() - 9);
  // The mark took the last 14 bytes. With 9 gone, its count still promises 5 characters but a
  // single byte of text is left.
  bag.SetByteArray(TShapeOption::pihlShape, url, false);
  // ErrorOf gives "(no error)" when nothing is thrown, so this accepts any message.
  EXPECT_NE(ErrorOf([&] { (void)bag.Get_Item(TShapeOption::pihlShape).Get_AsHyperlink(); }), u"(no error)");
  EXPECT_EQ(HLinkFactory().CalcHash(u"abc"), TXorEncryption::CalcHash(u"abc"));
  ShutdownSarvexHLink();
}
