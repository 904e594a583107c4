/*
 * Checks the differential format record: a fixed part of 18 bytes followed by a list of
 * properties, each with a type, a size and data. Most tests build a format, write it with Body and
 * read the bytes back, comparing either the fields or a second write. Apply flags decide which
 * fields are written and compared, so a value without its flag has no effect there. Later tests
 * lay a format over a normal one, keep formats unique in a list, copy them between workbooks, and
 * feed in damaged bodies, which must end in a record or an ESarvexException.
 */
#include "sarvex/records/DXFRecord.h"

#include <gtest/gtest.h>

#include "RecordingStream.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SheetInfo.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

using TBytes = std::vector<uint8_t>;

// Takes ints so that values known only at run time, such as a count or a font weight, can stand in
// the braces; a list of uint8_t would reject them as narrowing.
TBytes DXFRecordBytes(std::initializer_list<int> values) {
  TBytes b;
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
  return b;
}

// A DXF body with the given property count and property bytes.
TBytes DxfBody(int count, const TBytes& props) {
  // The property count is the word at offset 16. Just its low byte is set here, so the count must
  // stay below 256.
  TBytes b = DXFRecordBytes({0x8D, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, count, 0});
  b.insert(b.end(), props.begin(), props.end());
  return b;
}

// The properties after the fixed part: type and cb of each.
std::vector<std::pair<int, int>> Props(const TBytes& body) {
  std::vector<std::pair<int, int>> props;
  // The size cb includes the four header bytes, so adding it leads to the next property. A cb of 0
  // would never advance, so this is meant for bodies that Body has written.
  for (size_t pos = 18; pos + 4 <= body.size();) {
    const int type = body[pos] | body[pos + 1] << 8, cb = body[pos + 2] | body[pos + 3] << 8;
    props.emplace_back(type, cb);
    pos += static_cast<size_t>(cb);
  }
  return props;
}

// The left side is taken by value, so the caller's bytes stay as they are and can start several
// bodies.
TBytes operator+(TBytes a, const TBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Writes the format and reads those bytes as a new record.
TDXFRecord RoundTrip(const TDXFRecord& dxf) { return TDXFRecord(TDXFRecord::RecordId, dxf.Body(nullptr)); }

// Collects the kind of each reported error, so a test can count how many bodies were reported as
// damaged.
class TCollect : public ISarvexTraceListener {
public:
  void OnError(const TSarvexErrorInfo& info) override { Kinds.push_back(info.ErrorKind()); }
  std::vector<SarvexError> Kinds;
};

} // namespace

TEST(DXFRecordTest, SolidRedFillBody) {
  TDXFRecord dxf;
  TVevFillPattern fill = TVevFillPattern::Create();
  fill.Pattern = TVevPatternStyle::Solid;
  fill.FgColor = TExcelColor::FromArgb(0xFF, 0, 0);
  // The flags stand for the pattern, the foreground and the background, in that order. The
  // background is left out, which is why two properties are expected.
  dxf.SetFill(fill, TCondFmtApplyFill(true, true, false));
  const TBytes body = dxf.Body(nullptr);
  const TBytes expected = DxfBody(2, DXFRecordBytes({0, 0, 5, 0, 1,                                          // pattern solid
                                            1, 0, 12, 0, 5, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF}));  // RGB red
  EXPECT_EQ(body, expected);
  // 18 bytes of fixed part, 5 for the pattern and 12 for the colour.
  EXPECT_EQ(dxf.TotalSizeNoHeaders(), 35);
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  dxf.SaveToStream(stream, saveData, 0);
  EXPECT_EQ(static_cast<int32_t>(stream.Bytes.size()), dxf.TotalSize());
  const TDXFRecord back = RoundTrip(dxf);
  EXPECT_TRUE(back.Equals(&dxf));
  EXPECT_EQ(back.Fill.FgColor, TExcelColor::FromArgb(0xFF, 0, 0));

  // A tinted colour keeps its own value: the tint is not applied to it a second time.
  dxf.Fill.FgColor = TExcelColor::FromArgb(0xFF, 0, 0, 0.5);
  const TBytes tinted = dxf.Body(nullptr);
  // The colour data starts at 18 + 5 + 4 = 27, after the fixed part, the pattern and the colour's
  // own header. The tint 0.5 is stored as 0x4000, a fraction of 32767, and the red bytes after it
  // are unchanged.
  EXPECT_EQ(TBytes(tinted.begin() + 27, tinted.end()), DXFRecordBytes({5, 0xFF, 0x00, 0x40, 0xFF, 0, 0, 0xFF}));
  const TDXFRecord back2 = RoundTrip(dxf);
  // 16384 / 32767 is slightly more than 0.5, hence the tolerance. Writing again must still give
  // the same bytes, so the rounding does not drift.
  EXPECT_NEAR(back2.Fill.FgColor.Tint(), 0.5, 1e-4);
  EXPECT_EQ(back2.Body(nullptr), tinted);
}

// A system colour index (here the sheet-tab colour) reads as an automatic colour of that kind;
// its written form must read back to the same colour and write the same bytes.
TEST(DXFRecordTest, AutomaticColourKindsReadBackAsWritten) {
  // The colour type sits above bit 0 of the first data byte, so the types 1 and 0 give 3 and 1.
  // Index 0x7F leads to the same colour either way.
  for (const int type : {1, 0}) {
    SCOPED_TRACE(type);
    const TDXFRecord read(TDXFRecord::RecordId,
                          DxfBody(1, DXFRecordBytes({1, 0, 12, 0, 1 | type << 1, 0x7F, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(read.Fill.FgColor, TExcelColor::FromAutomatic(TAutomaticColor::SheetTab));
    const TBytes body = read.Body(nullptr);
    const TDXFRecord back = RoundTrip(read);
    EXPECT_EQ(back.Fill.FgColor, read.Fill.FgColor);
    EXPECT_EQ(back.Body(nullptr), body);
  }
  // The plain automatic colour stays plain.
  const TDXFRecord plain(TDXFRecord::RecordId, DxfBody(1, DXFRecordBytes({1, 0, 12, 0, 1, 0x40, 0, 0, 0, 0, 0, 0})));
  EXPECT_EQ(plain.Fill.FgColor, TExcelColor::Automatic());
  EXPECT_EQ(RoundTrip(plain).Body(nullptr), plain.Body(nullptr));
}

TEST(DXFRecordTest, SinglePropertiesWriteAndReadBack) {
  {
    TDXFRecord size;
    size.EnsureFont();
    size.Font.Size20 = 280;
    size.ApplyFont.ApplySize = true;
    // One flag gives one property: 4 header bytes and a 4-byte size.
    EXPECT_EQ(Props(size.Body(nullptr)), (std::vector<std::pair<int, int>>{{36, 8}}));
    const TDXFRecord back = RoundTrip(size);
    EXPECT_EQ(back.Font.Size20, 280);
    // Comparing the whole set of flags shows that reading turned on the size and nothing else.
    TVevApplyFont onlySize = TVevApplyFont::Create();
    onlySize.ApplySize = true;
    EXPECT_EQ(back.ApplyFont, onlySize);
  }
  {
    TDXFRecord locked;
    // The flag decides whether the property is written, not the value, so an explicit false still
    // takes up a property whose data is 0.
    locked.Protection.Locked = false;
    locked.ApplyLocked = true;
    const TBytes body = locked.Body(nullptr);
    EXPECT_EQ(Props(body), (std::vector<std::pair<int, int>>{{43, 5}}));
    EXPECT_EQ(body.back(), 0);
  }
  {
    TDXFRecord underline;
    underline.EnsureFont();
    underline.Font.Underline = TVevUnderline::DoubleAccounting;
    underline.ApplyFont.ApplyUnderline = true;
    const TBytes body = underline.Body(nullptr);
    // Offset 22 is the first data byte of the first property: 18 for the fixed part and 4 for its
    // header.
    EXPECT_EQ(body[22], 0x22);
    EXPECT_EQ(RoundTrip(underline).Font.Underline, TVevUnderline::DoubleAccounting);
  }
  {
    TDXFRecord distributed;
    distributed.CellAlignment.HAlignment = THVevAlignment::Distributed;
    distributed.ApplyCellAlignment.HAlignment = true;
    const TBytes body = distributed.Body(nullptr);
    // Distributed alignment needs two properties. The second starts at 18 + 5 = 23, which puts its
    // data at 27.
    EXPECT_EQ(Props(body), (std::vector<std::pair<int, int>>{{15, 5}, {21, 5}}));
    EXPECT_EQ(body[22], 7);
    EXPECT_EQ(body[27], 1);
  }
  {
    TDXFRecord format;
    format.SetFormat(170, u"0.0%");
    const TDXFRecord back = RoundTrip(format);
    ASSERT_TRUE(back.NumFormat);
    EXPECT_EQ(back.NumFormat->Format, u"0.0%");
    EXPECT_EQ(back.NumFormat->FormatId, 170);
  }
  {
    TDXFRecord gradient;
    TVevFillPattern fill = TVevFillPattern::Create();
    TExcelRectangularGradient rect;
    rect.Set_Left(0.5);
    rect.Set_Top(0.25);
    rect.CreateStops(2);
    rect.Stops()[0].Color = TExcelColor::FromTheme(TThemeColor::accent2);
    rect.Stops()[1].Set_Position(1);
    fill.Set_Gradient(&rect);
    gradient.SetFill(fill, TCondFmtApplyFill(true, false, false));  // colours of a gradient are its stops
    // The gradient itself takes one property, and each of its two stops another.
    EXPECT_EQ(Props(gradient.Body(nullptr)), (std::vector<std::pair<int, int>>{{3, 48}, {4, 22}, {4, 22}}));
    const TDXFRecord back = RoundTrip(gradient);
    EXPECT_TRUE(back.Equals(&gradient));
    ASSERT_NE(back.Fill.Get_Gradient(), nullptr);
    EXPECT_EQ(back.Fill.Get_Gradient()->Stops().size(), 2u);
  }
}

TEST(DXFRecordTest, FontWeightsAreKeptAsRead) {
  for (int weight : {400, 600, 700, 900}) {
    SCOPED_TRACE(weight);
    // The weight is written low byte first, so 700, or 0x02BC, becomes BC 02.
    const TDXFRecord read(TDXFRecord::RecordId, DxfBody(1, DXFRecordBytes({25, 0, 6, 0, weight & 0xFF, weight >> 8})));
    // Bold is set for exactly 700. The weights 600 and 900 are not turned into bold, but the
    // number must survive the next write.
    EXPECT_EQ(HasStyles(read.Font.Style, TVevFontStyles::Bold), weight == 700);
    const TBytes body = read.Body(nullptr);
    EXPECT_EQ(body[22] | body[23] << 8, weight);
  }
  // Making a semi-bold font bold writes 700.
  TDXFRecord semi(TDXFRecord::RecordId, DxfBody(1, DXFRecordBytes({25, 0, 6, 0, 0x58, 0x02})));
  semi.Font.Style |= TVevFontStyles::Bold;
  const TBytes body = semi.Body(nullptr);
  EXPECT_EQ(body[22] | body[23] << 8, 700);
}

TEST(DXFRecordTest, ReadingSkipsUnknownPropertiesAndStopsAtBadOnes) {
  const TBytes twelve = DXFRecordBytes({36, 0, 8, 0, 0x18, 0x01, 0, 0});  // size 280
  // Types 13 and 39 mean nothing to the reader, which steps over them by their size, 6 and 4
  // bytes. The size property behind them is still found.
  TBytes props = DXFRecordBytes({13, 0, 6, 0, 9, 9, 39, 0, 4, 0});
  props.insert(props.end(), twelve.begin(), twelve.end());
  const TDXFRecord skipped(TDXFRecord::RecordId, DxfBody(3, props));
  EXPECT_EQ(skipped.Font.Size20, 280);

  // An empty code makes no number format.
  const TDXFRecord noFormat(TDXFRecord::RecordId, DxfBody(2, DXFRecordBytes({38, 0, 6, 0, 0, 0, 41, 0, 6, 0, 170, 0})));
  EXPECT_FALSE(noFormat.NumFormat);

  TCollect trace;
  // The scope is declared after the collector, so it ends first and the listener is never left
  // pointing at a destroyed object.
  TSarvexTrace::TListenerScope scope(trace);
  // Each body starts with a good size property, so the checks can show that what was read before
  // the damage is kept.
  const std::vector<TBytes> bad = {
      twelve + DXFRecordBytes({43, 0, 3, 0}),              // cb below 4
      twelve + DXFRecordBytes({43, 0, 0x40, 0, 1}),        // cb past the record
      twelve + DXFRecordBytes({43}),                       // header cut short
      twelve + DXFRecordBytes({43, 0, 0, 0}),              // cb 0: must not loop
  };
  for (const TBytes& p : bad) {
    const TDXFRecord read(TDXFRecord::RecordId, DxfBody(3, p));
    EXPECT_EQ(read.Font.Size20, 280);
    // Property 43 carries the locked setting. A damaged one must not leave the flag on.
    EXPECT_FALSE(read.ApplyLocked);
  }
  // One report for each body, even though the count of 3 promises more properties than can be
  // read.
  EXPECT_EQ(trace.Kinds.size(), bad.size());
}

TEST(DXFRecordTest, EqualityAndHash) {
  TDXFRecord a;
  a.EnsureFont();
  a.ApplyFont.ApplySize = true;
  TDXFRecord b;
  b.EnsureFont();
  b.ApplyFont.ApplySize = true;
  // The name has no flag, so it must affect neither equality nor the hash. The size changed below
  // is flagged and does count.
  b.Font.Name = u"Tahoma";  // not flagged
  EXPECT_TRUE(a.Equals(&b));
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  b.Font.Size20 = 300;
  EXPECT_FALSE(a.Equals(&b));

  // The foreground is always the index after the background, so a different bg changes both
  // colours.
  const auto fill = [](TVevPatternStyle pattern, int bg, TCondFmtApplyFill apply) {
    auto d = std::make_unique<TDXFRecord>();
    TVevFillPattern f = TVevFillPattern::Create();
    f.Pattern = pattern;
    f.BgColor = TExcelColor::FromIndex(bg);
    f.FgColor = TExcelColor::FromIndex(bg + 1);
    d->SetFill(f, apply);
    return d;
  };
  const TCondFmtApplyFill patternOnly(true, false, false);
  // With no pattern the colours are not shown, so 3 and 4 equal 9 and 10 although their flags are
  // set.
  auto n1 = fill(TVevPatternStyle::None, 3, TCondFmtApplyFill(true)),
       n2 = fill(TVevPatternStyle::None, 9, TCondFmtApplyFill(true));
  EXPECT_TRUE(n1->Equals(n2.get()));
  EXPECT_EQ(n1->GetHashCode(), n2->GetHashCode());
  auto s1 = fill(TVevPatternStyle::Solid, 3, TCondFmtApplyFill(true)),
       s2 = fill(TVevPatternStyle::Solid, 3, TCondFmtApplyFill(true));
  // A solid fill ignores its background, and the hash has to ignore it too, because equal formats
  // must hash alike.
  s2->Fill.BgColor = TExcelColor::FromIndex(20);
  EXPECT_TRUE(s1->Equals(s2.get()));
  EXPECT_EQ(s1->GetHashCode(), s2->GetHashCode());
  // Here both colours take part: background 3 and foreground 4 against 4 and 5.
  auto g1 = fill(TVevPatternStyle::DarkGrid, 3, TCondFmtApplyFill(true)),
       g2 = fill(TVevPatternStyle::DarkGrid, 4, TCondFmtApplyFill(true));
  EXPECT_FALSE(g1->Equals(g2.get()));
  EXPECT_FALSE(fill(TVevPatternStyle::Solid, 3, patternOnly)->Equals(s1.get()));  // flags differ

  // Absent and empty border flags are alike.
  TDXFRecord e;
  e.EnsureBorders();
  TDXFRecord plain;
  EXPECT_TRUE(e.Equals(&plain));
  EXPECT_EQ(e.GetHashCode(), plain.GetHashCode());

  // A copy is equal and independent.
  TDXFRecord source;
  source.SetFormat(170, u"0.00");
  source.OutsideBorders = std::make_unique<TVevOutsideBorders>();
  source.OutsideBorders->HasVertical = true;
  std::unique_ptr<TBaseRecord> copy = source.DoCopyTo(nullptr);
  EXPECT_TRUE(copy->Equals(&source));
  // The source is changed after copying. The copy keeping its old code shows that the number
  // format is not shared.
  source.SetFormat(171, u"0.000");
  source.OutsideBorders.reset();
  EXPECT_EQ(static_cast<TDXFRecord*>(copy.get())->NumFormat->Format, u"0.00");
}

TEST(DXFRecordTest, KeptXmlIsOwnedCopiedAndCompared) {
  TDXFRecord kept;
  const TDXFRecord plain;
  // Adding null creates no storage, so the format still equals and hashes like a plain one.
  kept.AddFutureStorage(nullptr);
  EXPECT_EQ(kept.FutureStorage, nullptr);
  EXPECT_TRUE(kept.Equals(&plain));
  EXPECT_EQ(kept.GetHashCode(), plain.GetHashCode());

  kept.AddFutureStorage(std::make_unique<TFutureStorageRecord>(u"<extLst/>"));
  ASSERT_EQ(kept.FutureStorage->Count(), 1);
  // Asked in both directions, since either side may be the one without storage.
  EXPECT_FALSE(kept.Equals(&plain));
  EXPECT_FALSE(plain.Equals(&kept));
  EXPECT_TRUE(kept.Equals(&kept));

  const auto copy = kept.DoCopyTo(nullptr);
  const auto& c = static_cast<const TDXFRecord&>(*copy);
  ASSERT_NE(c.FutureStorage, nullptr);
  EXPECT_NE(c.FutureStorage.get(), kept.FutureStorage.get());
  EXPECT_EQ(c.FutureStorage->Item(0).Xml(), u"<extLst/>");
  EXPECT_FALSE(c.Equals(&kept)); // kept fragments compare by identity
  // Once the source's storage is gone, the copy can still read its fragment, so it must own one
  // itself.
  kept.FutureStorage.reset();
  EXPECT_EQ(c.FutureStorage->Item(0).Xml(), u"<extLst/>");
}

TEST(DXFRecordTest, LayingOverANormalFormat) {
  TDXFRecord dxf;
  TVevFillPattern fill = TVevFillPattern::Create();
  fill.Pattern = TVevPatternStyle::Solid;
  // A solid differential fill carries its colour as the background, while a normal cell fill shows
  // the foreground. ModifyPattern therefore moves index 5 across.
  fill.BgColor = TExcelColor::FromIndex(5);
  dxf.SetFill(fill, TCondFmtApplyFill(true, false, true));
  TVevFillPattern cell = TVevFillPattern::Create();
  cell.Pattern = TVevPatternStyle::None;
  dxf.ModifyPattern(cell);
  EXPECT_EQ(cell.Pattern, TVevPatternStyle::Solid);
  EXPECT_EQ(cell.FgColor, TExcelColor::FromIndex(5));

  TDXFRecord borders;
  borders.EnsureAllBorders();
  borders.Borders.SetAllBorders(TVevBorderStyle::Thick, TExcelColor::FromIndex(2));
  borders.ApplyBorders = TVevApplyBorders::Create(true);
  TVevBorders target = TVevBorders::Create();
  dxf.ModifyBorders(target);  // no borders: nothing
  borders.ModifyBorders(target);
  EXPECT_EQ(target.Left.Style, TVevBorderStyle::Thick);
  EXPECT_EQ(target.Bottom.Style, TVevBorderStyle::Thick);
  // The diagonal border stays unset although the four sides are laid over.
  EXPECT_EQ(target.Diagonal.Style, TVevBorderStyle::None);

  TDXFRecord font;
  font.EnsureFont();
  font.Font.Style = TVevFontStyles::Bold;
  font.Font.Name = u"Tahoma";
  // The mask names bold alone, yet laying this over an italic font also removes the italic.
  font.ApplyFont.StyleMask = TVevFontStyles::Bold;
  font.ApplyFont.ApplyName = true;
  TVevFont normal = TVevFont::Create();
  normal.Style = TVevFontStyles::Italic;
  font.ModifyFont(normal);
  EXPECT_EQ(normal.Style, TVevFontStyles::Bold);  // bold and italic go together
  EXPECT_EQ(normal.Name, u"Arial");               // the name is not laid over
}

TEST(DXFRecordTest, ListAddsOnlyNewFormats) {
  TDXFRecordList list;
  // Starts as true, so the check below fails if the list does not set it for a new format.
  bool existed = true;
  auto first = std::make_unique<TDXFRecord>();
  first->ApplyLocked = true;
  // The pointer is passed by reference. A new format is moved into the list and leaves it null; an
  // equal one is left with the caller, and the index of the existing format comes back.
  EXPECT_EQ(list.AddIfNotExists(first, existed), 0);
  EXPECT_FALSE(existed);
  EXPECT_FALSE(first);
  auto second = std::make_unique<TDXFRecord>();
  second->ApplyHidden = true;
  EXPECT_EQ(list.AddIfNotExists(second, existed), 1);
  auto again = std::make_unique<TDXFRecord>();
  again->ApplyLocked = true;
  EXPECT_EQ(list.AddIfNotExists(again, existed), 0);
  EXPECT_TRUE(existed);
  EXPECT_TRUE(again);  // still the caller's
  EXPECT_EQ(list.Get_Count(), 2);
  list.Delete(0);
  auto hidden = std::make_unique<TDXFRecord>();
  hidden->ApplyHidden = true;
  // Deleting entry 0 moved the hidden format from index 1 to 0, and the lookup must find it there.
  EXPECT_EQ(list.AddIfNotExists(hidden, existed), 0);
  EXPECT_TRUE(existed);
  // One format is left: 4 header bytes, 18 of fixed part and one property of 5.
  EXPECT_EQ(list.TotalSize(), 4 + 18 + 5);
}

TEST(DXFRecordTest, CopiesBetweenWorkbooksReuseEqualFormats) {
  // The lists are declared before the globals that point to them, so they outlive them.
  TDXFRecordList source, dest;
  TWorkbookGlobals from, to;
  from.DXF = &source;
  to.DXF = &dest;
  auto locked = std::make_unique<TDXFRecord>();
  locked->ApplyLocked = true;
  bool existed = false;
  source.AddIfNotExists(locked, existed);
  auto hidden = std::make_unique<TDXFRecord>();
  hidden->ApplyHidden = true;
  source.AddIfNotExists(hidden, existed);
  auto same = std::make_unique<TDXFRecord>();
  same->ApplyHidden = true;
  dest.AddIfNotExists(same, existed);

  const TSheetInfo across(0, 0, 0, &from, &to, nullptr, nullptr, false);
  EXPECT_EQ(across.CopyDXF(1), 0);  // equal to the destination's first
  // The locked format has no equal in the destination and is appended at index 1.
  EXPECT_EQ(across.CopyDXF(0), 1);
  EXPECT_EQ(dest.Get_Count(), 2);
  // -1 stands for no format and is passed through.
  EXPECT_EQ(across.CopyDXF(-1), -1);
  const TSheetInfo inside(0, 0, 0, &from, &from, nullptr, nullptr, false);
  // Within one workbook the index stays valid as it is, so it is returned without a lookup, even 7
  // in a list of two.
  EXPECT_EQ(inside.CopyDXF(7), 7);
}

TEST(DXFRecordTest, HostileBodiesEndInARecordOrAClearError) {
  // Every property kind once, then cut at every length and read with every count.
  TDXFRecord full;
  full.EnsureFont();
  full.ApplyFont = TVevApplyFont::Create();
  full.ApplyFont.ApplyName = full.ApplyFont.ApplySize = full.ApplyFont.ApplyColor = true;
  full.ApplyFont.StyleMask = TVevFontStyles::All;
  full.ApplyFont.ApplyUnderline = full.ApplyFont.ApplyFamily = full.ApplyFont.ApplyCharSet = true;
  full.ApplyFont.ApplyScheme = true;
  full.EnsureAllBorders();
  full.ApplyBorders = TVevApplyBorders::Create(true);
  full.OutsideBorders->HasHorizontal = full.OutsideBorders->HasVertical = true;
  full.ApplyCellAlignment = {true, true, true, true, true, true, true, true, true};
  full.SetFormat(170, u"0.00");
  full.ApplyLocked = full.ApplyHidden = true;
  TVevFillPattern fill = TVevFillPattern::Create();
  TExcelLinearGradient linear;
  linear.CreateStops(2);
  fill.Set_Gradient(&linear);
  full.SetFill(fill, TCondFmtApplyFill(true));
  const TBytes body = full.Body(nullptr);
  // Makes sure the body is long enough for the cuts below to reach many kinds of property.
  ASSERT_GT(body.size(), 300u);
  int read = 0;
  for (size_t length = 0; length <= body.size(); ++length)
    for (int count : {0, 1, 7, 40, 0xFFFF}) {
      TBytes cut(body.begin(), body.begin() + static_cast<long>(length));
      // A shorter cut does not contain the whole count word, so there is nothing to overwrite.
      if (cut.size() >= 18) {
        cut[16] = static_cast<uint8_t>(count);
        cut[17] = static_cast<uint8_t>(count >> 8);
      }
      try {
        TDXFRecord record(TDXFRecord::RecordId, cut);
        // Whatever was accepted must also be writable. Any exception other than ESarvexException
        // fails the test.
        record.Body(nullptr);
        ++read;
      } catch (const ESarvexException&) {
      }
    }
  // At least one cut must have been read, or the loop would pass with nothing but errors.
  EXPECT_GT(read, 0);

  // Random property lists.
  uint32_t seed = 12345;
  // The fixed seed gives the same bodies on each run, so a failure can be repeated. The unsigned
  // product wraps by design, and the byte is taken from bits 16 to 23.
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (int i = 0; i < 2000; ++i) {
    TBytes random = DxfBody(next() % 8, {});
    const int size = next() % 64;
    // Every fourth byte stays below 46 and the others below 24, so that many of the random types
    // and sizes are plausible enough to get past the first checks.
    for (int j = 0; j < size; ++j) random.push_back(j % 4 == 0 ? next() % 46 : next() % 24);
    try {
      TDXFRecord(TDXFRecord::RecordId, random).Body(nullptr);
    } catch (const ESarvexException&) {
    }
  }
}
