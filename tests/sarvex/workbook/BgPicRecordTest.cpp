// The sheet background picture record: its body, its cutting into CONTINUE records, and a sheet
// that carries one read and written again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <jpeglib.h>

#include "MissingRequirement.h"

#include "../records/RecordingStream.h"
#include "../core/ErrorOf.h"
#include "../xls/SheetRead.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/styles/ImageCodec.h"
#include "sarvex/workbook/Sheet.h"
#include "tools/templates/CompoundFileBuilder.h"
#include "tools/templates/EmptyWorkbooks.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_BgPicRecordTest {

using namespace sarvex;
using namespace sarvex::test;
using templates::TRecordWriter;
using Bytes = std::vector<uint8_t>;

namespace {

// A 24-bit BMP file with a 40-byte header, pixels counting up.
Bytes Bmp24(int32_t width, int32_t height) {
  const uint32_t stride = (static_cast<uint32_t>(width) * 24 + 31) / 32 * 4;
  const uint32_t pixels = stride * static_cast<uint32_t>(height);
  Bytes v{'B', 'M'};
  TRecordWriter::Put32(v, 54 + pixels);
  TRecordWriter::Put32(v, 0);
  TRecordWriter::Put32(v, 54);
  TRecordWriter::Put32(v, 40);
  TRecordWriter::Put32(v, static_cast<uint32_t>(width));
  TRecordWriter::Put32(v, static_cast<uint32_t>(height));
  TRecordWriter::Put16(v, 1);
  TRecordWriter::Put16(v, 24);
  for (int i = 0; i < 6; ++i) TRecordWriter::Put32(v, 0);
  for (uint32_t i = 0; i < pixels; ++i) v.push_back(static_cast<uint8_t>(i * 7));
  return v;
}

// A BGPIC body as a file holds it: the 8-byte header and a core-header bitmap of dataSize bytes.
Bytes FileBody(uint32_t dataSize) {
  Bytes body{9, 0, 1, 0};
  TRecordWriter::Put32(body, dataSize);
  for (uint32_t i = 0; i < dataSize; ++i) body.push_back(static_cast<uint8_t>(i * 13));
  body[8] = 12, body[9] = body[10] = body[11] = 0;
  return body;
}

std::unique_ptr<TBgPicRecord> Loaded(Bytes body, const std::vector<Bytes>& pieces) {
  std::unique_ptr<TContinueRecord> chain;
  TContinueRecord* last = nullptr;
  for (const Bytes& p : pieces) {
    auto piece = std::make_unique<TContinueRecord>(0x003C, p);
    TContinueRecord* added = piece.get();
    if (last) last->AddContinue(std::move(piece));
    else chain = std::move(piece);
    last = added;
  }
  return std::make_unique<TBgPicRecord>(0x00E9, std::move(body), chain);
}

// The ids and body sizes of the records of a stream.
std::vector<std::pair<int, int>> Records(const Bytes& stream) {
  std::vector<std::pair<int, int>> result;
  for (size_t p = 0; p + 4 <= stream.size();) {
    const int len = stream[p + 2] | stream[p + 3] << 8;
    result.emplace_back(stream[p] | stream[p + 1] << 8, len);
    p += 4 + static_cast<size_t>(len);
  }
  return result;
}

Bytes Saved(const TBaseRecord& record) {
  TRecordingStream out;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  record.SaveToStream(out, save, 0);
  EXPECT_EQ(static_cast<int32_t>(out.Bytes.size()), record.TotalSize());
  return out.Bytes;
}

// The pixels of a picture the codec decodes, as RGBA rows from the top.
Bytes Pixels(const Bytes& picture) {
  TDecodedImage image;
  EXPECT_TRUE(BuiltInImageCodec().Decode(picture, MaxDecodedPixels, image));
  return image.Rgba;
}

// A baseline JPEG of one colour.
Bytes Jpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> line;
  for (int x = 0; x < width; ++x) line.insert(line.end(), {r, g, b});
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = line.data();
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes result(out, out + size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return result;
}

} // namespace

TEST(BgPicRecordTest, ReadRecordWrittenBackInPiecesOf8220And8212) {
  // 20000 bytes of body: one BGPIC of 8220 and CONTINUE records of 8212 and 3568.
  const Bytes body = FileBody(20000 - 8);
  std::unique_ptr<TBgPicRecord> record =
      Loaded(Bytes(body.begin(), body.begin() + 5000),
             {Bytes(body.begin() + 5000, body.begin() + 15000), Bytes(body.begin() + 15000, body.end())});
  EXPECT_EQ(record->Get_ImageType(), TXlsImgType::Bmp);
  EXPECT_EQ(record->ToBitmap(), body);
  EXPECT_EQ(record->TotalSize(), 20012);
  EXPECT_EQ(record->TotalSizeNoHeaders(), 20000);
  const Bytes out = Saved(*record);
  EXPECT_EQ(Records(out), (std::vector<std::pair<int, int>>{{0x00E9, 8220}, {0x003C, 8212}, {0x003C, 3568}}));
  Bytes joined;
  for (size_t p = 0; p < out.size();) {
    const size_t len = out[p + 2] | out[p + 3] << 8;
    joined.insert(joined.end(), out.begin() + static_cast<long>(p + 4), out.begin() + static_cast<long>(p + 4 + len));
    p += 4 + len;
  }
  EXPECT_EQ(joined, body);

  // A copy stands on its own and writes the same bytes.
  const std::unique_ptr<TBaseRecord> copy = record->DoCopyTo(nullptr);
  record.reset();
  EXPECT_EQ(Saved(*copy), out);

  // A small one is a single record.
  EXPECT_EQ(Saved(*Loaded(FileBody(30), {})), TRecordWriter().Rec(0x00E9, FileBody(30)).Bytes);
}

TEST(BgPicRecordTest, BitmapGivenAsFileBecomesACoreHeaderBitmap) {
  const Bytes bmp = Bmp24(3, 2);
  const TBgPicRecord record(TXlsImgType::Bmp, bmp);
  Bytes want{9, 0, 1, 0, 12 + 24, 0, 0, 0, 12, 0, 0, 0, 3, 0, 2, 0, 1, 0, 24, 0};
  want.insert(want.end(), bmp.begin() + 54, bmp.end());
  EXPECT_EQ(record.ToBitmap(), want);
  EXPECT_EQ(Saved(record), TRecordWriter().Rec(0x00E9, want).Bytes);

  // Read back, the record gives the same bitmap again as a file (with a core header).
  const std::unique_ptr<TBgPicRecord> back = Loaded(want, {});
  EXPECT_EQ(back->ToBitmap(), want);
  const Bytes file = TImageUtils::DibToBmp(want, 8);
  EXPECT_EQ(Bytes(file.begin() + 26, file.end()), Bytes(bmp.begin() + 54, bmp.end()));
  // A package gets the bitmap as PNG, with the same pixels.
  TXlsImgType type = TXlsImgType::Bmp;
  const Bytes png = back->GetXlsxData(type);
  EXPECT_EQ(type, TXlsImgType::Png);
  EXPECT_EQ(Pixels(png), Pixels(bmp));
  // The API gets it as a BMP file of the same pixels.
  EXPECT_EQ(Pixels(back->GetPicture(type)), Pixels(bmp));
  EXPECT_EQ(type, TXlsImgType::Bmp);
  // A BMP file with a core header, given as it is, goes to a package as PNG too.
  const TBgPicRecord coreFile(TXlsImgType::Bmp, file);
  EXPECT_EQ(Pixels(coreFile.GetXlsxData(type)), Pixels(bmp));
  EXPECT_EQ(type, TXlsImgType::Png);
}

TEST(BgPicRecordTest, OtherPicturesAreDecodedTo24BitBitmaps) {
  // 2 x 2 pixels: red, green / blue, and a half-transparent black laid over white.
  TDecodedImage image{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 128}};
  const Bytes png = BuiltInImageCodec().EncodePng(image);
  Bytes bmp32 = Bmp24(2, 2);
  bmp32[28] = 32;
  std::fill(bmp32.begin() + 54, bmp32.end(), 0x40);
  const struct {
    TXlsImgType Type;
    Bytes Data;
    Bytes Want; // the core-header bitmap after the 8-byte header, rows from the bottom
  } cases[] = {
      {TXlsImgType::Png, png, {12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 24, 0, 255, 0, 0, 127, 127, 127, 0, 0,
                               0, 0, 255, 0, 255, 0, 0, 0}},
      {TXlsImgType::Bmp, bmp32, {12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 24, 0, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0, 0,
                                 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0, 0}},
  };
  for (const auto& c : cases) {
    const TBgPicRecord record(c.Type, c.Data);
    const Bytes& body = record.ToBitmap();
    ASSERT_GE(body.size(), 8u);
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 8), (Bytes{9, 0, 1, 0, static_cast<uint8_t>(c.Want.size()), 0, 0, 0}));
    EXPECT_EQ(Bytes(body.begin() + 8, body.end()), c.Want);
    EXPECT_EQ(record.TotalSize(), static_cast<int32_t>(4 + body.size()));
  }
  // A JPEG comes out as 24 bits per pixel, 4 x 3, of about its colour (blue, green, red order).
  const Bytes jpeg = Jpeg(4, 3, 0x20, 0x80, 0xE0);
  const TBgPicRecord fromJpeg(TXlsImgType::Jpeg, jpeg);
  const Bytes& body = fromJpeg.ToBitmap();
  ASSERT_EQ(body.size(), 8u + 12 + 3 * 12);
  EXPECT_EQ(Bytes(body.begin() + 8, body.begin() + 20), (Bytes{12, 0, 0, 0, 4, 0, 3, 0, 1, 0, 24, 0}));
  for (size_t p = 20; p < body.size(); p += 3) {
    EXPECT_NEAR(body[p], 0xE0, 4);
    EXPECT_NEAR(body[p + 1], 0x80, 4);
    EXPECT_NEAR(body[p + 2], 0x20, 4);
  }
  // A package takes a picture of another type than bitmap as it is.
  TXlsImgType type = TXlsImgType::Unknown;
  EXPECT_EQ(fromJpeg.GetXlsxData(type), jpeg);
  EXPECT_EQ(type, TXlsImgType::Jpeg);
}

TEST(BgPicRecordTest, PicturesThatCannotBeDecodedWriteNothing) {
  const Bytes brokenPng{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
  Bytes emf(60, 0);
  emf[0] = 1, emf[41] = 'E', emf[42] = 'M', emf[43] = 'F';
  for (const auto& [type, data] : std::vector<std::pair<TXlsImgType, Bytes>>{
           {TXlsImgType::Png, brokenPng}, {TXlsImgType::Emf, emf}, {TXlsImgType::Bmp, Bytes{'B', 'M', 1}}, {TXlsImgType::Bmp, {}}}) {
    const TBgPicRecord record(type, data);
    EXPECT_TRUE(record.ToBitmap().empty());
    EXPECT_EQ(record.TotalSize(), 0);
    EXPECT_TRUE(Saved(record).empty());
  }
  // A bitmap read from a file whose pixels the codec cannot read has no package form.
  const std::unique_ptr<TBgPicRecord> odd = Loaded(Bytes{9, 0, 1, 0, 4, 0, 0, 0, 1, 2, 3, 4}, {});
  TXlsImgType type = TXlsImgType::Bmp;
  EXPECT_TRUE(odd->GetXlsxData(type).empty());
  EXPECT_EQ(type, TXlsImgType::Unknown);
}

TEST(BgPicRecordTest, BodiesThatDisagreeWithTheirSize) {
  // Shorter than declared: loads, fails when written.
  const Bytes body = FileBody(100);
  const std::unique_ptr<TBgPicRecord> shorter = Loaded(Bytes(body.begin(), body.begin() + 60), {});
  EXPECT_EQ(XlsErrorOf([&] { shorter->ToBitmap(); }), XlsErr::ErrExcelInvalid);
  EXPECT_EQ(XlsErrorOf([&] { Saved(*shorter); }), XlsErr::ErrExcelInvalid);
  // Longer than declared, in the body or in a piece, and a body without its header: fail on load.
  Bytes longer = body;
  longer.push_back(0);
  EXPECT_EQ(XlsErrorOf([&] { Loaded(longer, {}); }), XlsErr::ErrExcelInvalid);
  EXPECT_EQ(XlsErrorOf([&] { Loaded(body, {Bytes{1}}); }), XlsErr::ErrExcelInvalid);
  EXPECT_EQ(XlsErrorOf([&] { Loaded(Bytes{9, 0, 1, 0, 0}, {}); }), XlsErr::ErrExcelInvalid);
  // A huge declared size is not allocated.
  Bytes huge{9, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2};
  EXPECT_EQ(XlsErrorOf([&] { Loaded(huge, {})->ToBitmap(); }), XlsErr::ErrExcelInvalid);
}

TEST(BgPicRecordTest, SheetWithBackgroundReadAndWrittenAgain) {
  // A worksheet holding a 12000-byte background picture cut as another writer cut it.
  const Bytes body = FileBody(12000 - 8);
  TRecordWriter w;
  {
    const Bytes stream = templates::Workbook2003Stream();
    const auto subs = Substreams(stream);
    w.Bytes.assign(stream.begin(), stream.begin() + static_cast<long>(subs[1][0].Offset));
  }
  w.Rec(0x0809, templates::Bof(0x0010, 0x1CFE, 0x07CD, 0x40C1, 6, 1));
  w.Rec(0x00E9, Bytes(body.begin(), body.begin() + 8224));
  w.Rec(0x003C, Bytes(body.begin() + 8224, body.end()));
  w.Rec(0x000A, {});
  TSheetRead read(templates::TCompoundFileBuilder::Build({{u"Workbook", w.Bytes}}));
  read.Run();
  TSheet& sheet = *read.Sheets.Get_Item(0);
  const auto* picture = dynamic_cast<const TBgPicRecord*>(sheet.BackgroundPicture.get());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->ToBitmap(), body);

  TRecordingStream out;
  TSaveData save(0, nullptr, read.Globals.Borders.get(), &read.Globals, 0);
  save.CurrentSheet = &sheet;
  const int64_t size = sheet.TotalSize(nullptr, false);
  sheet.SaveToStream(out, save);
  EXPECT_EQ(size, static_cast<int64_t>(out.Bytes.size()));
  const auto records = Records(out.Bytes);
  const auto at = std::find(records.begin(), records.end(), std::pair<int, int>{0x00E9, 8220});
  ASSERT_NE(at, records.end());
  ASSERT_NE(at + 1, records.end());
  EXPECT_EQ(at[1], (std::pair<int, int>{0x003C, 12000 - 8220}));

  // Replacing the picture frees the old one.
  sheet.Set_BgPic(std::make_unique<TBgPicRecord>(TXlsImgType::Bmp, Bmp24(2, 2)));
  EXPECT_EQ(sheet.BackgroundPicture->TotalSize(), 4 + 8 + 12 + 16);
}

TEST(BgPicRecordTest, LibreOfficeShowsTheBackgroundWeWrite) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  // The empty workbook with a 16 x 16 background picture given as a BMP file.
  const Bytes stream = templates::Workbook2003Stream();
  TSheetRead read(templates::TCompoundFileBuilder::Build({{u"Workbook", stream}}));
  read.Run();
  read.Sheets.Get_Item(0)->Set_BgPic(std::make_unique<TBgPicRecord>(TXlsImgType::Bmp, Bmp24(16, 16)));
  const Bytes written = templates::TCompoundFileBuilder::Build({{u"Workbook", RewrittenWorkbook(read, stream)}});
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("bgpic-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "bg.xls", std::ios::binary)
      .write(reinterpret_cast<const char*>(written.data()), static_cast<std::streamsize>(written.size()));
  const std::string command = "cd '" + dir.string() + "' && timeout 180 soffice -env:UserInstallation=file://" +
                              dir.string() + "/profile --headless --convert-to ods bg.xls >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  // The converted file holds the picture.
  const std::string list = "/usr/bin/python3 -c 'import zipfile,sys; print(\"\\n\".join(zipfile.ZipFile(sys.argv[1]).namelist()))' '" +
                           (dir / "bg.ods").string() + "'";
  std::string out;
  if (FILE* pipe = ::popen(list.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    ::pclose(pipe);
  }
  EXPECT_NE(out.find("Pictures/"), std::string::npos) << out;
  fs::remove_all(dir);
}

} // namespace file_BgPicRecordTest
