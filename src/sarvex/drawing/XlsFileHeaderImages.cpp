// The pictures of the active sheet's page header and footer, and stored pictures written out as
// files: workbook operations whose values belong to the drawing layer.
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/styles/ImageUtils.h"
#include "sarvex/workbook/Sheet.h"

namespace sarvex {

namespace {

// The header drawing of a sheet; null when it has none, or when it is not one of ours.
TDrawing* HeaderDrawing(TSheet& sheet) { return dynamic_cast<TDrawing*>(sheet.HeaderImage.get()); }

// The drawing layer takes kind and section as plain integers, so the numeric values of both enums
// are part of the contract with it.
int32_t Kind(THeaderAndFooterKind kind) { return static_cast<int32_t>(kind); }
int32_t Section(THeaderAndFooterPos section) { return static_cast<int32_t>(section); }

} // namespace

// The type is set to Unknown before anything is looked up, so a sheet without a header drawing
// leaves the caller with Unknown and an untouched stream.
void TXlsFile::GetHeaderOrFooterImage(THeaderAndFooterKind kind, THeaderAndFooterPos section, TXlsImgType& imageType,
                                      TStream& output) {
  imageType = TXlsImgType::Unknown;
  const TDrawing* drawing = HeaderDrawing(Sheet(FActiveSheet));
  if (!drawing) return;
  std::vector<uint8_t> bytes;
  imageType = drawing->GetDrawingFromStream(Kind(kind), Section(section), bytes);
  if (!bytes.empty()) output.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::unique_ptr<THeaderOrFooterImageProperties> TXlsFile::GetHeaderOrFooterImageProperties(THeaderAndFooterKind kind,
                                                                                           THeaderAndFooterPos section) {
  const TDrawing* drawing = HeaderDrawing(Sheet(FActiveSheet));
  // Null stands for a sheet that has no header drawing.
  return drawing ? drawing->GetHeaderOrFooterImageProperties(Kind(kind), Section(section)) : nullptr;
}

// Empty data means delete. That branch only looks up the drawing, so clearing a picture on a sheet
// that has none does not create one.
void TXlsFile::SetHeaderOrFooterImage(THeaderAndFooterKind kind, THeaderAndFooterPos section,
                                      std::span<const uint8_t> data, const THeaderOrFooterImageProperties* properties) {
  TSheet& sheet = Sheet(FActiveSheet);
  if (data.empty()) {
    if (TDrawing* drawing = HeaderDrawing(sheet)) drawing->DeleteHeaderOrFooterImage(Kind(kind), Section(section));
    return;
  }
  auto* drawing = dynamic_cast<TDrawing*>(&sheet.EnsureDrawing(true));
  // EnsureDrawing returns a base reference, and the cast fails if the sheet's header drawing is of
  // another class.
  if (!drawing) ThrowUnsupportedMember(u"header and footer pictures");
  const std::vector<uint8_t> bytes(data.begin(), data.end());
  // Default properties stand in when the caller passes none, since the call below needs an object
  // to refer to.
  const THeaderOrFooterImageProperties none;
  drawing->AssignHeaderOrFooterDrawing(Kind(kind), Section(section), data, TImageUtils::GetImageType(bytes),
                                       properties ? *properties : none);
}

// Works in two passes: all pictures are read into memory first, and written only after the
// source's active sheet is back. The writes go to this workbook's active sheet, so with the source
// and this workbook being the same object, writing inside the loop would hit the source sheet
// instead.
void TXlsFile::CopyHeaderImages(TExcelFile& source, int32_t sourceSheet) {
  // The source is read through its own API, on its sheet; its active sheet is put back.
  const int32_t active = source.Get_ActiveSheet();
  struct TPicture {
    THeaderAndFooterKind Kind;
    THeaderAndFooterPos Section;
    std::vector<uint8_t> Bytes;
    std::unique_ptr<THeaderOrFooterImageProperties> Properties;
  };
  std::vector<TPicture> pictures;
  source.Set_ActiveSheet(sourceSheet);
  try {
    // Three kinds by six sections give 18 slots to try; the casts rely on both enums counting from
    // zero without gaps.
    for (int32_t k = 0; k < 3; ++k)
      for (int32_t s = 0; s < 6; ++s) {
        const auto kind = static_cast<THeaderAndFooterKind>(k);
        const auto section = static_cast<THeaderAndFooterPos>(s);
        morvaine::runtime::TMemoryStream stream;
        TXlsImgType type = TXlsImgType::Unknown;
        source.GetHeaderOrFooterImage(kind, section, type, stream);
        // An empty slot is skipped rather than stored, because writing empty data would delete the
        // picture this sheet already has there.
        if (stream.Size() == 0) continue;
        const std::span<const uint8_t> memory = stream.Memory();
        // The bytes are copied because the span points into a stream that ends with this
        // iteration.
        pictures.push_back({kind, section, std::vector<uint8_t>(memory.begin(), memory.end()),
                            source.GetHeaderOrFooterImageProperties(kind, section)});
      }
  } catch (...) {
    // A failed read must not leave the source on another sheet, so it is put back before the error
    // goes on.
    source.Set_ActiveSheet(active);
    throw;
  }
  source.Set_ActiveSheet(active);
  for (const TPicture& p : pictures) SetHeaderOrFooterImage(p.Kind, p.Section, p.Bytes, p.Properties.get());
}

// Nothing is written to the output when the conversion yields no bytes.
void TXlsFile::SaveGraphicToStream(std::span<const uint8_t> blip, TXlsImgType imageType, TStream& output) {
  std::vector<uint8_t> bytes;
  TEscherBSERecord::SaveGraphicToStream(blip, 0, bytes, imageType);
  if (!bytes.empty()) output.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

} // namespace sarvex
