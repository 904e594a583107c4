#pragma once
// Reads the legacy VML drawings of an XLSX sheet (note boxes, form controls, header and footer
// pictures) and its comments parts into the sheet drawing and notes. Comment boxes wait, by
// cell, for the comments part; other shapes wait, by legacy shape id, in the sheet's legacy
// context for the DrawingML drawing that names them.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sarvex/drawing/DrawingLegacy.h"
#include "sarvex/drawing/ObjectProperties.h"

namespace sarvex {

class TExcelFile;
class TOpenXmlReader;
class TSheet;

// The shape-type flags a VML part defines for the shapes after it (all false when made plain).
struct TLegacyShapeType {
  bool Filled = false;
  bool Stroked = false;
  bool AspectRatioLocked = false;
  // What a shape without a known shape type gets: filled and stroked.
  static constexpr TLegacyShapeType CreateDefault() { return {true, true, false}; }
};

class TXlsxVmlReader {
public:
  // Neither is owned; workbook may be null (no colours from its palette, no sizes).
  TXlsxVmlReader(TOpenXmlReader& reader, TExcelFile* workbook) : R(reader), FWorkbook(workbook) {}

  // The VML parts of the current (sheet) part by relationship id.
  // Note boxes wait, by cell, in comments for the comments part; other shapes go to shapes, where
  // the drawing objects of their shape ids take them.
  void ReadLegacyDrawing(TSheet& sheet, const std::vector<std::u16string>& ids, TObjPropLoader& shapes,
                         TCommentLocator& comments);
  void ReadLegacyDrawingHF(TSheet& sheet, const std::vector<std::u16string>& ids);
  // The comments parts of the current (sheet) part; a comment without a box in comments gets the
  // standard box of its cell.
  // In a strict package a comment with a shape id waits in comments for the drawing object of that
  // id; AddUnplacedComments then adds those no drawing object took, by cell.
  void ReadComments(TSheet& sheet, TCommentLocator& comments);
  void AddUnplacedComments(TSheet& sheet, TCommentLocator& comments);


  // Value readers of the format, exposed for their tests.
  // "t", "T", "true", "True" are true; empty text gives the default.
  static bool GetLegacyBoolean(std::u16string_view text, bool defaultValue = false);
  // Eight comma-separated integers (empty ones 0); false for any other count or a non-number.
  static bool ParseAnchor(std::u16string_view text, int32_t (&values)[8]);
  // The selected entries (1-based numbers) as flags; numbers past maxItems are left out.
  static std::vector<bool> GetMultiSel(std::u16string_view text, int32_t maxItems);
  // A measure ("12pt", "1in", "30px" ...) in pixels at 96 per inch; 0 when unreadable.
  static int64_t GetLegacyMeasure(std::u16string_view text);
  // 16.16 fixed point: "98304f" as given, "1.5" times 65536; the default when unreadable.
  static int32_t ReadLegacyPercentFF(std::u16string_view text, int32_t defaultValue);
  // A VML colour ("#rrggbb", an HTML name, a system name, "name [index]"); false for none.
  bool ReadLegacyColor(std::u16string_view text, TDrawingColor& color) const;

private:
  void ReadPart(std::u16string_view id, bool headerFooter, TSheet& sheet);
  void ReadShapeType(std::map<int32_t, TLegacyShapeType>& types);
  void ReadShape(const std::map<int32_t, TLegacyShapeType>& types, TSheet& sheet);
  void ReadShapeHF(const std::map<int32_t, TLegacyShapeType>& types, TSheet& sheet);
  // Client data of a shape; false when its object type is not one the model has.
  bool ReadClientData(TObjectProperties& props, std::u16string& anchorText, int32_t& row, int32_t& col);
  // Picture of a v:imagedata into the image settings; the bytes and their type, empty for none.
  std::vector<uint8_t> ReadImageData(TBaseImageProperties& props, std::u16string& contentType);
  void Trace(std::u16string_view what) const;
  // The standard box of the 0-based cell (anchor 1-based).
  std::unique_ptr<TCommentProperties> StandardBox(TSheet& sheet, int32_t row, int32_t col) const;
  // The note of a comment, in the box of its cell's comment shape or else the standard box.
  void AddComment(TSheet& sheet, const TXlsxCommentInfo& comment, const TCommentLocator& comments);

  TOpenXmlReader& R;
  TExcelFile* FWorkbook;
  // Where the note boxes and the other shapes of the legacy drawing being read go; null between
  // reads.
  TCommentLocator* FComments = nullptr;
  TObjPropLoader* FShapes = nullptr;
};

} // namespace sarvex
