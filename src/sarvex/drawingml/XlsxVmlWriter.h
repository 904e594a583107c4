#pragma once
// Writes the legacy VML drawings of an XLSX sheet: one part with the boxes of the sheet's notes and
// its form controls, one with the pictures of its page headers and footers.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace sarvex {

class TDrawing;
class TEscherContainerRecord;
class TExcelFile;
class TNoteRecord;
class TOpenXmlWriter;
class TSheet;
class TWorkbookGlobals;

class TXlsxVmlWriter {
public:
  // Nothing is owned.
  TXlsxVmlWriter(TOpenXmlWriter& writer, TExcelFile& xls, TWorkbookGlobals& globals)
      : FDataStream(writer), FXls(xls), FGlobals(globals) {}

  // Form controls of the sheet drawing that live in the VML part.
  static bool HasLegacyObjects(const TSheet& sheet);
  static bool HasHeaderImages(const TSheet& sheet);
  // The shape id of the note's comment box; -1 without one.
  static int64_t NoteShapeId(const TSheet& sheet, const TNoteRecord& note);
  // The shape id each kept OLE object or ActiveX control of the sheet is written with, by the id it
  // was read with: one a shape of the sheet drawing took gets a free id.
  static std::map<int64_t, int64_t> KeptShapeIds(const TSheet& sheet);
  // "/xl/drawings/vmlDrawing" vmlNumber ".vml", related from sheetUri with relNumber.
  void WriteLegacyDrawingPart(bool headerFooter, TSheet& sheet, std::u16string_view sheetUri, int32_t relNumber,
                              int32_t vmlNumber);

private:
  void WriteLegacyDrawingObjects(TSheet& sheet);
  void WriteLegacyDrawingHFObjects(TSheet& sheet, std::u16string_view partName);
  void WriteLegacyGroup(TSheet& sheet, TDrawing& drawing, TEscherContainerRecord& container);
  // One shape; row and column are the note's cell (-1 for other objects).
  void WriteLegacyObject(TSheet& sheet, TEscherContainerRecord& shape, int32_t row, int32_t col);
  // Hands the shapes composed so far to the part.
  void WriteShapes();
  void WriteLegacyDrawingHFPreamble();
  // The picture frame shape type (75) the picture shapes refer to.
  void WritePictureShapeType();
  // Pictures of the sheet's kept OLE objects and ActiveX controls, each related from partName.
  static bool HasKeptObjectPictures(const TSheet& sheet);
  void WriteKeptObjectPictures(TSheet& sheet, std::u16string_view partName);

  TOpenXmlWriter& FDataStream;
  TExcelFile& FXls;
  TWorkbookGlobals& FGlobals;
  // Markup of shapes composed and not yet written, as UTF-8.
  std::string FShapes;
};

} // namespace sarvex
