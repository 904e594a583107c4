// Pictures given to a workbook: those of page headers and footers (stored by section, read back,
// replaced, deleted, copied alone and with their sheets, saved), JPEG pictures that their Exif
// data turns, and stored blips written out as files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "../core/ErrorOf.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "DrawingWorkbooks.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/styles/ImageUtils.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;
using morvaine::test::Shell;
namespace fs = std::filesystem;

namespace {

using sarvex::test::NewBook;
using sarvex::test::Open;

using Bytes = std::vector<uint8_t>;
using Kind = THeaderAndFooterKind;
using Pos = THeaderAndFooterPos;

// A 1 x 1 PNG.
const Bytes Png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                   0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                   0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78,
                   0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00,
                   0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// A JPEG whose Exif block gives the orientation (1 upright).
Bytes Jpeg(int orientation) {
  return {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i',  'f',  0,    0,    'I', 'I', 0x2A, 0x00, 0x08,
          0x00, 0x00, 0x00, 0x01, 0x00, 0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, uint8_t(orientation),
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xD9};
}

std::unique_ptr<THeaderOrFooterImageProperties> Sized(int64_t width, int64_t height) {
  auto props = std::make_unique<THeaderOrFooterImageProperties>();
  props->Anchor = THeaderOrFooterAnchor::Create(width, height);
  return props;
}

// The picture of a section, and its type.
Bytes Picture(TXlsFile& xls, Kind kind, Pos pos, TXlsImgType& type) {
  morvaine::runtime::TMemoryStream stream;
  xls.GetHeaderOrFooterImage(kind, pos, type, stream);
  return Bytes(stream.Memory().begin(), stream.Memory().end());
}

} // namespace

TEST(AddedPicturesTest, SectionNamesCarryTheKindOfPage) {
  struct Case {
    int Kind, Section;
    std::u16string Name;
  };
  const Case cases[] = {{0, 0, u"LH"}, {0, 5, u"RF"}, {1, 4, u"CFFIRST"}, {2, 0, u"LHEVEN"},
                        {0, 6, u""},   {2, -1, u""},  {7, 1, u"CH"}};
  for (const Case& c : cases) EXPECT_EQ(TDrawing::GetSectionString(c.Kind, c.Section), c.Name) << c.Kind << c.Section;
}

TEST(AddedPicturesTest, HeaderAndFooterPicturesAreKeptBySectionThroughASave) {
  morvaine::test::TTempDir temp;
  auto xls = NewBook(2);
  xls->Set_ActiveSheet(2);
  // Deleting where there is nothing changes nothing.
  xls->SetHeaderOrFooterImage(Kind::Default, Pos::HeaderCenter, {}, nullptr);
  EXPECT_EQ(xls->GetHeaderOrFooterImageProperties(Kind::Default, Pos::HeaderCenter), nullptr);

  const auto big = Sized(120, 40), small = Sized(16, 16);
  xls->SetHeaderOrFooterImage(Kind::Default, Pos::HeaderCenter, Png, big.get());
  xls->SetHeaderOrFooterImage(Kind::EvenPages, Pos::FooterLeft, Jpeg(1), small.get());
  xls->SetHeaderOrFooterImage(Kind::FirstPage, Pos::FooterRight, Png, small.get());
  // A second picture for a section replaces the first, with its size.
  xls->SetHeaderOrFooterImage(Kind::FirstPage, Pos::FooterRight, Jpeg(1), big.get());
  // The header pictures are not objects of the sheet.
  EXPECT_EQ(xls->Get_ObjectCount(), 0);
  xls->AllowOverwrite = true;
  xls->Save(temp.U16("header.xls"));

  auto back = Open(temp.Path / "header.xls");
  back->Set_ActiveSheet(2);
  struct Case {
    Kind K;
    Pos P;
    const Bytes* Bytes_;
    TXlsImgType Type;
    int64_t Width, Height;
  };
  const Bytes jpeg = Jpeg(1);
  const Case cases[] = {{Kind::Default, Pos::HeaderCenter, &Png, TXlsImgType::Png, 120, 40},
                        {Kind::EvenPages, Pos::FooterLeft, &jpeg, TXlsImgType::Jpeg, 16, 16},
                        {Kind::FirstPage, Pos::FooterRight, &jpeg, TXlsImgType::Jpeg, 120, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.P));
    TXlsImgType type = TXlsImgType::Unknown;
    EXPECT_EQ(Picture(*back, c.K, c.P, type), *c.Bytes_);
    EXPECT_EQ(type, c.Type);
    const auto props = back->GetHeaderOrFooterImageProperties(c.K, c.P);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->Anchor.Width, c.Width);
    EXPECT_EQ(props->Anchor.Height, c.Height);
  }
  // Other sections, and the first sheet, have none.
  EXPECT_EQ(back->GetHeaderOrFooterImageProperties(Kind::Default, Pos::FooterLeft), nullptr);
  back->Set_ActiveSheet(1);
  TXlsImgType none = TXlsImgType::Png;
  EXPECT_TRUE(Picture(*back, Kind::Default, Pos::HeaderCenter, none).empty());
  EXPECT_EQ(none, TXlsImgType::Unknown);

  // xls-dump prints one line per picture.
  const std::string dump = Shell("'" + morvaine::test::ToolsDir() + "/xls-dump' '" + (temp.Path / "header.xls").string() + "'").Out;
  EXPECT_NE(dump.find("{\"kind\":\"header-image\",\"sheet\":1,\"section\":\"CH\",\"page\":\"all\",\"type\":\"png\","
                      "\"width\":120,\"height\":40}"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("\"section\":\"LF\",\"page\":\"even\",\"type\":\"jpeg\""), std::string::npos);
  EXPECT_NE(dump.find("\"section\":\"RF\",\"page\":\"first\",\"type\":\"jpeg\""), std::string::npos);

  // python3-olefile finds the sheet's header drawing and the PNG in the header pictures' store.
  if (Shell("/usr/bin/python3 -c 'import olefile'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-olefile missing";
  const std::string summary = Shell("/usr/bin/python3 '" + morvaine::test::SourceDir() +
                                    "/tests/sarvex/drawing/escher_summary.py' '" + (temp.Path / "header.xls").string() + "'")
                                  .Out;
  EXPECT_NE(summary.find("\"sheet\": 1, \"tree\": \"header\""), std::string::npos) << summary;
  // The PNG, extracted whole, lost the section it was replaced in: one reference left; the JPEG
  // has two.
  EXPECT_TRUE(std::regex_search(summary, std::regex("\"bytes\": 67, \"index\": [0-9], \"kind\": \"blip\", \"refs\": 1, "
                                                    "\"sha256\": \"ebf4f635a17d10d6eb46ba680b70142419aa3220f228001a036d311a22ee9d2a\", "
                                                    "\"tree\": \"header-group\", \"type\": \"png\"")))
      << summary;
  EXPECT_TRUE(std::regex_search(summary, std::regex("\"refs\": 2, [^}]*\"type\": \"jpeg\""))) << summary;
}

// A GIF is stored as PNG wherever a picture is given: a new header picture, one that replaces
// another, a sheet picture added or replaced. One that does not decode is refused before anything
// changes.
TEST(AddedPicturesTest, GifPicturesAreStoredAsPngAndABrokenOneIsRefused) {
  // 1 x 1, white.
  const Bytes gif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                     0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
                     0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  const Bytes broken(gif.begin(), gif.begin() + 20);
  morvaine::test::TTempDir temp;
  auto xls = NewBook();
  const auto props = Sized(20, 20);
  xls->SetHeaderOrFooterImage(Kind::Default, Pos::HeaderLeft, gif, props.get());
  xls->SetHeaderOrFooterImage(Kind::Default, Pos::FooterRight, Png, props.get());
  xls->SetHeaderOrFooterImage(Kind::Default, Pos::FooterRight, gif, props.get());
  const TClientAnchor anchor(TVevAnchorType::MoveAndResize, 2, 0, 2, 0, 4, 0, 4, 0);
  xls->AddImage(gif, TImageProperties(anchor, u"added.gif"));
  xls->AddImage(Png, TImageProperties(anchor, u"replaced.png"));
  xls->SetImage(2, u"", gif);

  const auto stored = [](TXlsFile& file) {
    std::string types;
    for (const Pos pos : {Pos::HeaderLeft, Pos::FooterRight}) {
      TXlsImgType type = TXlsImgType::Unknown;
      const Bytes bytes = Picture(file, Kind::Default, pos, type);
      types += std::to_string(static_cast<int>(type)) + (TImageUtils::GetImageType(bytes) == type ? " " : "? ");
    }
    for (int32_t i = 1; i <= file.Get_ImageCount(); ++i) {
      TXlsImgType type = TXlsImgType::Unknown;
      const Bytes bytes = file.GetImage(i, u"", type);
      types += std::to_string(static_cast<int>(type)) + (TImageUtils::GetImageType(bytes) == type ? " " : "? ");
    }
    return types;
  };
  // 3: PNG, the bytes as well as the type.
  EXPECT_EQ(stored(*xls), "3 3 3 3 ");
  EXPECT_EQ(stored(*sarvex::test::Reopen(*xls, temp)), "3 3 3 3 ");

  for (const auto& [what, give] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
           {"new header picture", [&] { xls->SetHeaderOrFooterImage(Kind::Default, Pos::HeaderRight, broken, props.get()); }},
           {"replaced header picture", [&] { xls->SetHeaderOrFooterImage(Kind::Default, Pos::HeaderLeft, broken, props.get()); }},
           {"added picture", [&] { xls->AddImage(broken, TImageProperties(anchor, u"")); }},
           {"replaced picture", [&] { xls->SetImage(1, u"", broken); }}}) {
    SCOPED_TRACE(what);
    EXPECT_NE(morvaine::runtime::Utf16ToUtf8(sarvex::test::ErrorOf(give)).find("pictures of this type"), std::string::npos);
    EXPECT_EQ(stored(*xls), "3 3 3 3 ");
    EXPECT_EQ(xls->GetHeaderOrFooterImageProperties(Kind::Default, Pos::HeaderRight), nullptr);
  }
}

TEST(AddedPicturesTest, DeletingAndCopyingHeaderPictures) {
  auto xls = NewBook();
  const auto props = Sized(30, 20);
  xls->SetHeaderOrFooterImage(Kind::Default, Pos::HeaderLeft, Png, props.get());
  xls->SetHeaderOrFooterImage(Kind::EvenPages, Pos::HeaderLeft, Jpeg(1), props.get());

  auto other = NewBook(2);
  other->Set_ActiveSheet(2);
  other->CopyHeaderImages(*xls, 1);
  EXPECT_EQ(xls->Get_ActiveSheet(), 1);
  TXlsImgType type = TXlsImgType::Unknown;
  EXPECT_EQ(Picture(*other, Kind::Default, Pos::HeaderLeft, type), Png);
  EXPECT_EQ(Picture(*other, Kind::EvenPages, Pos::HeaderLeft, type), Jpeg(1));
  EXPECT_EQ(other->GetHeaderOrFooterImageProperties(Kind::EvenPages, Pos::HeaderLeft)->Anchor.Width, 30);

  // Nil bytes delete only that kind and section.
  xls->SetHeaderOrFooterImage(Kind::Default, Pos::HeaderLeft, {}, nullptr);
  EXPECT_EQ(xls->GetHeaderOrFooterImageProperties(Kind::Default, Pos::HeaderLeft), nullptr);
  EXPECT_NE(xls->GetHeaderOrFooterImageProperties(Kind::EvenPages, Pos::HeaderLeft), nullptr);

  // Empty data given to the drawing keeps the shape with the blank bitmap.
  auto* drawing = dynamic_cast<TDrawing*>(xls->GetWorkbook().Sheets->Get_Item(0)->HeaderImage.get());
  ASSERT_NE(drawing, nullptr);
  drawing->AssignHeaderOrFooterDrawing(2, 0, {}, TXlsImgType::Unknown, *props);
  EXPECT_TRUE(Picture(*xls, Kind::EvenPages, Pos::HeaderLeft, type).size() > 0);
  EXPECT_EQ(type, TXlsImgType::Bmp);
}

TEST(AddedPicturesTest, CopiedSheetsCarryTheirHeaderAndFooterPictures) {
  morvaine::test::TTempDir temp;
  auto xls = NewBook();
  const auto wide = Sized(120, 40), small = Sized(16, 16);
  xls->SetHeaderOrFooterImage(Kind::Default, Pos::HeaderCenter, Png, wide.get());
  xls->SetHeaderOrFooterImage(Kind::EvenPages, Pos::FooterLeft, Jpeg(1), small.get());
  // Within the workbook the copy shares the stored pictures; another workbook takes its own.
  xls->InsertAndCopySheets(1, 2, 1);
  auto other = NewBook();
  other->InsertAndCopySheets(std::vector<int32_t>{2}, 2, xls.get());
  other->InsertAndCopySheets(1, 1, 1, xls.get());
  struct Case {
    TXlsFile* Book;
    const char* File;
    std::vector<int32_t> Sheets; // 1-based, those with the pictures
    int32_t Refs;                // references of each stored picture
  };
  const Case cases[] = {{xls.get(), "same.xls", {1, 2}, 2}, {other.get(), "other.xls", {1, 3}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    c.Book->AllowOverwrite = true;
    c.Book->Save(temp.U16(c.File));
    auto back = Open(temp.Path / c.File);
    for (int32_t sheet = 1; sheet <= back->Get_SheetCount(); ++sheet) {
      SCOPED_TRACE(sheet);
      const bool has = std::find(c.Sheets.begin(), c.Sheets.end(), sheet) != c.Sheets.end();
      back->Set_ActiveSheet(sheet);
      TXlsImgType type = TXlsImgType::Unknown;
      EXPECT_EQ(Picture(*back, Kind::Default, Pos::HeaderCenter, type), has ? Png : Bytes());
      EXPECT_EQ(Picture(*back, Kind::EvenPages, Pos::FooterLeft, type), has ? Jpeg(1) : Bytes());
      if (!has) continue;
      EXPECT_EQ(back->GetHeaderOrFooterImageProperties(Kind::Default, Pos::HeaderCenter)->Anchor.Width, 120);
      EXPECT_EQ(back->GetHeaderOrFooterImageProperties(Kind::EvenPages, Pos::FooterLeft)->Anchor.Height, 16);
    }
    // xls-dump lists the pictures of each sheet that has them (sheets counted from 0).
    const std::string dump =
        Shell("'" + morvaine::test::ToolsDir() + "/xls-dump' '" + (temp.Path / c.File).string() + "'").Out;
    for (int32_t sheet : c.Sheets) {
      const std::string at = "{\"kind\":\"header-image\",\"sheet\":" + std::to_string(sheet - 1);
      EXPECT_NE(dump.find(at + ",\"section\":\"CH\",\"page\":\"all\",\"type\":\"png\",\"width\":120,\"height\":40}"),
                std::string::npos)
          << dump;
      EXPECT_NE(dump.find(at + ",\"section\":\"LF\",\"page\":\"even\",\"type\":\"jpeg\""), std::string::npos);
    }
    // python3-olefile finds each picture once in the header pictures' store, counted by both sheets.
    if (Shell("/usr/bin/python3 -c 'import olefile'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-olefile missing";
    const std::string summary = Shell("/usr/bin/python3 '" + morvaine::test::SourceDir() +
                                      "/tests/sarvex/drawing/escher_summary.py' '" + (temp.Path / c.File).string() + "'")
                                    .Out;
    for (const char* type : {"png", "jpeg"}) {
      const std::regex blip("\"kind\": \"blip\", \"refs\": ([0-9]+), [^}]*\"tree\": \"header-group\", \"type\": \"" +
                            std::string(type) + "\"");
      std::smatch found;
      ASSERT_TRUE(std::regex_search(summary, found, blip)) << summary;
      EXPECT_EQ(std::stoi(found[1].str()), c.Refs) << type;
    }
  }
}

TEST(AddedPicturesTest, AJpegIsTurnedAndMirroredAsItsExifOrientationSays) {
  struct Case {
    int Exif;
    int32_t Angle;
    bool FlipH, FlipV;
  };
  // Exif 6 turns a quarter clockwise; 7 (transverse) also mirrors vertically.
  const Case cases[] = {{1, 0, false, false}, {2, 0, true, false},  {3, 180, false, false}, {4, 0, false, true},
                        {5, 270, false, true}, {6, 90, false, false}, {7, 90, false, true},   {8, 270, false, false}};
  morvaine::test::TTempDir temp;
  auto xls = NewBook();
  for (const Case& c : cases)
    xls->AddImage(Jpeg(c.Exif), TImageProperties(TClientAnchor(TVevAnchorType::MoveAndResize, c.Exif, 0, 1, 0,
                                                               c.Exif + 1, 0, 2, 0),
                                                 u"", u"Exif" + std::u16string(1, char16_t(u'0' + c.Exif))));
  xls->AllowOverwrite = true;
  xls->Save(temp.U16("turned.xls"));
  auto back = Open(temp.Path / "turned.xls");
  ASSERT_EQ(back->Get_ObjectCount(), 8);
  auto* drawing = dynamic_cast<TDrawing*>(back->GetWorkbook().Sheets->Get_Item(0)->Drawing.get());
  ASSERT_NE(drawing, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Exif);
    const std::u16string path = u"@Exif" + std::u16string(1, char16_t(u'0' + c.Exif));
    const auto props = back->GetObjectProperties(0, path, false);
    const TShapeProperties& shape = *props->ShapeProperties;
    EXPECT_EQ(drawing->FindOpt(0, path)->GetInt(0x004, 0), c.Angle << 16);
    EXPECT_EQ(shape.FlipH, c.FlipH);
    EXPECT_EQ(shape.FlipV, c.FlipV);
    // The stored picture is the one given.
    morvaine::runtime::TMemoryStream stream;
    TXlsImgType type = TXlsImgType::Unknown;
    back->GetImage(0, path, type, stream, true);
    EXPECT_EQ(Bytes(stream.Memory().begin(), stream.Memory().end()), Jpeg(c.Exif));
  }
}

TEST(AddedPicturesTest, AStoredBlipIsWrittenOutAsAFile) {
  auto xls = NewBook();
  // A PNG blip record: header (instance 0x6E0), a 16-byte UID, the tag byte, the picture.
  Bytes blip = {0x00, 0x6E, 0x1E, 0xF0, uint8_t(17 + Png.size()), 0, 0, 0};
  blip.insert(blip.end(), 16, 0xAB);
  blip.push_back(0xFF);
  blip.insert(blip.end(), Png.begin(), Png.end());
  morvaine::runtime::TMemoryStream out;
  xls->SaveGraphicToStream(blip, TXlsImgType::Png, out);
  EXPECT_EQ(Bytes(out.Memory().begin(), out.Memory().end()), Png);
  // A record too short for its picture writes nothing.
  morvaine::runtime::TMemoryStream none;
  xls->SaveGraphicToStream(Bytes(blip.begin(), blip.begin() + 20), TXlsImgType::Png, none);
  EXPECT_EQ(none.Size(), 0);
}

TEST(AddedPicturesTest, AnXlsSaveCarriesAPictureOnPastAHiddenColumn) {
  morvaine::test::TTempDir temp;
  auto xls = NewBook();
  xls->SetColHidden(5, true);
  // From the start of E9 to half a shown column into E10: with E hidden, an XLS anchor in E would
  // have no width, so the end goes on to half of F.
  const TClientAnchor anchor(TVevAnchorType::MoveAndResize, 9, 0, 5, 0, 10, 0, 5, 512);
  xls->AddImage(Png, TImageProperties(anchor, u"p.png"));
  auto again = sarvex::test::Reopen(*xls, temp);
  EXPECT_EQ(sarvex::test::Anchors(*again, 0), std::vector<std::string>{"8,4:9,5"});
  EXPECT_EQ(again->GetObjectAnchor(1, u"")->Get_Dx2(), 512);
  EXPECT_EQ(again->GetObjectAnchor(1, u"")->Get_Dx1(), 0);

  // An anchor read from an XLS file is written as it was, a hidden column under it or not.
  again->SetColHidden(5, true);
  again->SetColHidden(6, true);
  const TClientAnchor read = *again->GetObjectAnchor(1, u"");
  auto third = sarvex::test::Reopen(*again, temp);
  EXPECT_EQ(*third->GetObjectAnchor(1, u""), read);
}
