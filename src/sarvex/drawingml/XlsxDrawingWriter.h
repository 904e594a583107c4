#pragma once
// Writes the DrawingML of an XLSX save: colours, fills and lines wherever a part carries them,
// the theme part and the theme-manager part of the THEME record's package, the media parts of the
// picture stores, and the drawing part of each sheet that has objects to write (the part, its
// relationship, the objects' anchors and the shapes, pictures and groups in them with their text
// and geometry).
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/IRowColSize.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawingml/XlsxChartWriter.h"
#include "sarvex/records/ThemeRecord.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/styles/IShapeFont.h"
#include "sarvex/styles/LineStyle.h"
#include "sarvex/styles/Theme.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/xlsx/OpenXmlWriter.h"

namespace sarvex {

class IFormulaGlobals;
class TChartShapeProps;
class TChartShapePropsList;
class TDrawingGroup;
class TPartsAndRelationships;
class TXlsxWebExtension;
class TTXO;
class TXlsxChartSpace;
class TXlsxRecordWriter;

// A chart part to write after the sheets: its part name, the chart (not owned), the sheet whose
// drawing refers to it and the context of its formulas.
struct TXlsxChartAndUri {
  std::u16string Uri;
  const TXlsxChartSpace* Chart = nullptr;
  TSheetAndId SheetAndId;
  const IFormulaGlobals* FormulaContext = nullptr;
};

class TXlsxDrawingWriter {
public:
  // The theme and its kept XML come from the workbook's THEME record; sheetCount gives the
  // theme part's relationship number.
  TXlsxDrawingWriter(TOpenXmlWriter& dataStream, const TThemeRecord& themeRecord, int32_t sheetCount);

  // Empties the set of media parts related from the part being written.
  void InitImages() { FRelatedMedia.clear(); }

  // Drawing parts: the MIME type of a picture type (0 EMF, 1 WMF, 2 JPEG, 3 PNG, 4 BMP, 5 PICT,
  // 6 TIFF, 7 GIF), a cell marker of an anchor (1-based column and row, offsets in EMU) and the
  // part name of a chart's user shapes.
  static std::u16string_view GetContentType(int32_t imageType);
  void WriteMarker(std::u16string_view elementName, int32_t col, int32_t row, int64_t colOffset, int64_t rowOffset);
  // The "from" marker of a 1-based anchor's first corner; a corner on its cell's far edge is
  // written as the start of the next cell.
  void WriteFromMarker(const TClientAnchor& anchor, const IRowColSize& sizes);
  static std::u16string ChartDrawingName(int32_t chartId);

  // Whether an object is written to a drawing part: groups always; pictures with a stored picture
  // (ActiveX controls with data only with their parts and a shape id, OLE objects as their
  // picture); charts only when they keep
  // XLSX chart XML; drop-downs on worksheets unless they are filter or validation arrows;
  // comments only in strict packages; shapes and form controls on worksheets and chart sheets.
  // A null obj is never written.
  static bool DrawingMustBeSaved(TSheetType sheetType, const RUrObj* obj, const TEscherOPTRecord* opt,
                                 bool isStrict);
  // Whether a sheet gets a drawing part: at least one of its top-level objects is written. A null
  // drawing (a sheet without drawing objects) gets none.
  static bool SheetNeedsDrawing(TSheetType sheetType, const TDrawing* drawing, bool isStrict);
  // Whether an embedded object is written as the control its sheet part lists: an ActiveX control
  // with data, its parts and a shape id. The package has no entry for any other one (OLE objects
  // of an XLS file among them): the save leaves it out, with its picture written as a picture
  // where it has one (DrawingMustBeSaved).
  static bool WritesAsControl(const TEscherOPTRecord& opt, const RUrObj& obj);
  // Writes "/xl/drawings/drawing<drawingNumber>.xml" for a sheet that needs one, related from the
  // sheet part sheetPartUri with relationshipNumber (the number of the sheet's "drawing" element);
  // sizes gives the sheet's row heights and column widths for the anchors, globals the context of
  // the objects' formulas (may be null). Call InitImages first.
  void WriteDrawing(int32_t relationshipNumber, TSheetType sheetType, const TDrawing& drawing,
                    const IRowColSize& sizes, int32_t drawingNumber, std::u16string_view sheetPartUri,
                    const IFormulaGlobals* globals = nullptr);
  // The same part without objects: a chart sheet's part names a drawing even when its chart is
  // left out and it has no objects.
  void WriteEmptyDrawing(int32_t relationshipNumber, int32_t drawingNumber, std::u16string_view sheetPartUri);
  // The option tables of the drawing's top-level objects in drawing order: the shapes of its tree,
  // then the objects described without one.
  static std::vector<const TEscherOPTRecord*> TopLevelObjects(const TDrawing& drawing);
  // The cell anchor of an object (0-based): its anchor record's, else the one it was made with.
  static TClientAnchor ObjectAnchor(const TEscherOPTRecord& opt);

  // What stands inside an object's anchor.
  enum class TObjectChoice { None, GroupShape, Picture, ControlShape, OfficeDrawing, GraphicFrame, CommentShape,
                             WebExtension };
  static TObjectChoice ObjectChoice(TSheetType sheetType, const TEscherOPTRecord& opt, bool isStrict);
  // One anchored object (anchor 1-based): the anchor element its kind asks for, wrapped in
  // alternate content for controls, cameras and OLE objects.
  void WriteOneActualDrawing(const TClientAnchor& anchor, TSheetType sheetType, const TEscherOPTRecord& opt,
                             const IRowColSize& sizes);
  // The opening of an anchor element with its position ("absoluteAnchor" with "pos" and "ext",
  // "oneCellAnchor" with "from" and "ext", "twoCellAnchor" with "editAs", "from" and "to"); the
  // caller closes it. False, with nothing written, for an unknown anchor kind.
  bool WriteAnchorStart(const TClientAnchor& anchor, const IRowColSize& sizes);
  // "clientData", with "fLocksWithSheet" and "fPrintsWithSheet" only when they are false.
  void WriteClientData(const RUrObj* obj);
  // Numbers of the relationships of charts, hyperlinks and web extensions and of media parts
  // outside the picture stores; it starts at the number of stored pictures
  // (TWorkbook::FullDrawingCount) and only grows during one save.
  int32_t RelationshipCounter = 0;
  // Writes one media part per referenced picture of a store, numbered from offset + 1.
  void WriteMediaGroup(const TDrawingGroup* group, int32_t offset);
  // The workbook for fonts, theme fills and lines of shapes; may be null (no text conversions).
  TExcelFile* Xls = nullptr;

  // ---- slicers, timelines and web extensions (XlsxDrawingExtensionsWriter.cpp)
  // An office drawing that keeps slicer or timeline XML: alternate content whose choice holds
  // the graphic frame and whose fallback holds the shape. False, nothing written, for any other.
  bool WriteExtensionDrawing(const TEscherOPTRecord& opt, const RUrObj& obj);
  // A web extension: alternate content whose choice holds the graphic frame and whose fallback
  // holds the picture.
  void WriteWebExtension(const TEscherOPTRecord& opt, const RUrObj& obj);
  // The graphic frame of a slicer, timeline or web extension.
  void WriteExtensionFrame(const TEscherOPTRecord& opt, const RUrObj& obj);
  // A graphic frame up to and with the uri of its graphicData: the caller writes the data and
  // closes graphicData, graphic and graphicFrame.
  void WriteGraphicFrameStart(const TEscherOPTRecord& opt, const RUrObj& obj, std::u16string_view uri);
  // The "webextensionref" of a web extension; its parts are queued for WritePendingWebExtensions.
  void WriteWebExtensionRef(const TXlsxWebExtension& extension);
  // The parts of the web extensions referred to while the drawings were written, each with its
  // relationship from the drawing part that refers to it.
  void WritePendingWebExtensions();
  struct TXlsxWebExtAndUri {
    std::u16string RId;
    std::u16string Uri;
    std::shared_ptr<const TPartsAndRelationships> Parts;
  };
  std::vector<TXlsxWebExtAndUri> PendingWebExtensions;

  // ---- the element inside an anchor
  void WriteShape(const TEscherOPTRecord& opt, const RUrObj& obj, bool controlOrComment);
  void WritePic(const TEscherOPTRecord& opt, const RUrObj& obj);
  void WriteGroup(const TEscherOPTRecord& opt, const RUrObj& obj);
  void WriteCNvPr(const TEscherOPTRecord& opt, const RUrObj& obj);
  // Nothing for a link without a target; the relationship takes the next counter number.
  void WriteDrawingHLink(std::u16string_view elementName, const TDrawingHyperlink& link);
  void WriteSpPr(const TEscherOPTRecord& opt);
  // childBounds: a group's own bounds (left, top, right, bottom), empty for a shape.
  void WriteXfrm(const TEscherOPTRecord& opt, const std::vector<int64_t>& childBounds);
  void WriteStyle(const TEscherOPTRecord& opt);
  // "idx" names the font collection: "minor", "major", or "none" for any other scheme.
  void WriteFontRef(const IShapeFont& font);
  // The generated name of an object without one: its type name, a blank and its shape id.
  static std::u16string DefaultObjectName(const TEscherOPTRecord& opt, const RUrObj& obj);
  static int64_t ShapeIdOf(const TEscherOPTRecord& opt);

  // ---- text bodies
  void WriteTxBody(const TTXO* txo, const TEscherOPTRecord& opt, bool useLinkedField, bool controlOrComment);
  void WriteBodyPr(const TEscherOPTRecord& opt, int32_t vAlign);
  void WritePs(const TDrawingRichString& text, bool controlOrComment);
  void WriteLinkedText(const TDrawingRichString& text);
  void WritePpr(const TDrawingParagraphProperties& properties);
  void WriteR(const TDrawingTextRun& run);
  void WriteRpr(std::u16string_view elementName, const TDrawingTextProperties& properties);
  // The text with its first paragraph aligned as the text object says.
  static TDrawingRichString GetTextWithHAlign(const TDrawingRichString& text, TDrawingAlignment hAlign);
  // Alignments of a text object: horizontal as a paragraph alignment, vertical 0 top, 1 centre,
  // 2 bottom, 3 justified, 4 distributed.
  static TDrawingAlignment TxoHAlign(const TTXO& txo);
  static int32_t TxoVAlign(const TTXO& txo);

  // ---- geometry
  void WriteGeom(const IShapeGeomPtr& geom);
  // The custom geometry of a shape drawn by its own vertices and segments; null when the options
  // hold none or hold what it cannot follow.
  static IShapeGeomPtr GetFreeformGeom(const TEscherOPTRecord& opt);
  // Whether a shape of an XLS drawing has vertices (and segments) GetFreeformGeom cannot follow.
  static bool IsUnfollowedFreeform(const TEscherOPTRecord* opt);
  // The geometry the shape properties write: the kept DrawingML one, the freeform one, or the
  // preset of the shape type.
  IShapeGeomPtr ShapeGeometry(const TEscherOPTRecord& opt) const;

  // Pictures and media parts.
  void WriteBlip(const TBlip& blip);
  // Relates (and for a new number queues) one media part; returns the media number used. A media
  // number below 0 asks for a new one; a relationship number below 0 uses the media number.
  int32_t WriteBlipData(std::u16string_view contentType, int32_t mediaNumber, std::span<const uint8_t> data,
                        bool writeEmbed, int32_t relationshipNumber);
  static std::u16string_view GetDefaultExt(std::u16string_view contentType);
  static std::u16string GetMediaFileName(std::u16string_view contentType, int32_t number);
  static std::u16string GetMediaUri(std::u16string_view baseUri, std::u16string_view fileName,
                                    std::u16string_view prefix);
  static std::u16string_view GetCompressionState(TBlipCompression value);

  // Colours.
  void WriteColorDef(const TDrawingColor& color);
  void WriteColorDef(TThemeColor index, std::u16string_view name);
  void WriteSrgbClr(const TDrawingColor& color);
  void WriteScrgbClr(const TDrawingColor& color);
  void WriteHslClr(const TDrawingColor& color);
  void WriteSysClr(const TDrawingColor& color);
  void WriteSchemeClr(const TDrawingColor& color);
  void WritePrstClr(const TDrawingColor& color);
  void WriteColorTransform(const TColorTransform& transform);
  static std::u16string_view GetThemeColor(TThemeColor index);
  static std::u16string_view GetSysColor(TSystemColor value);
  static std::u16string_view GetPresetColor(TPresetColor value);

  // Fills and lines.
  void WriteFill(const IFillStylePtr& fill, bool enabled);
  void WriteGradientFill(const TGradientFill& fill);
  void WriteGsLst(const std::vector<TDrawingGradientStop>& stops);
  void WriteLinGrad(const TDrawingLinearGradient& shade);
  void WritePathGrad(const TDrawingPathGradient& shade);
  void WritePatternFill(const TPatternFill& fill);
  void WriteBlipFill(const TBlipFill& fill);
  void WriteRelativeRect(std::u16string_view elementName, const TDrawingRelativeRect& rect);
  void WriteTile(const TBlipFillTile& tile);
  void WriteStretch(const TBlipFillStretch& stretch);
  void WriteLn(const ILineStylePtr& line);
  void WriteArrow(std::u16string_view elementName, const Nullable<TLineArrow>& arrow);

  // ---- charts
  // The kept XLSX chart of a chart object; null for an object without one.
  static const TXlsxChartSpace* XlsxChartOf(const RUrObj& obj);
  // The graphic frame of a chart object, with its reference to the chart part queued for it.
  void WriteChartFrame(const TEscherOPTRecord& opt, const RUrObj& obj);
  // "c:chart" naming "/xl/charts/chart<n>.xml" (n: the charts queued so far plus one); queues the
  // chart, and relates its part from the current one with the next counter number.
  void WriteChartDef(const TXlsxChartSpace& chart);
  // Writes every queued chart part, each numbered with the next counter number, with its
  // user-shapes part; records writes their print settings (may be null).
  void WritePendingCharts(TXlsxRecordWriter* records);
  // "/xl/drawings/chartdrawing<chartId>.xml": the shapes drawn over a chart.
  void WriteChartDrawing(const TSheetAndId& sheetAndId, int32_t chartId, const TChartShapePropsList& shapes);
  void WriteActualChartDrawing(const TSheetAndId& sheetAndId, const TChartShapeProps& item);
  // The sheet whose drawing part is written next (and its number): the charts in it are queued
  // with it. Set by the caller of WriteDrawing.
  TSheetAndId CurrentSheet;
  std::vector<TXlsxChartAndUri> PendingCharts;

  // Theme: forThemeManager relates the part from the theme manager instead of the workbook.
  void WriteTheme(bool forThemeManager);
  void WriteThemeManager();

  // Percent and angle values as the file holds them: value x 100000 or x 60000, halves to even.
  void WriteAttPercent(std::u16string_view name, double value);
  void WriteAttAngle(std::u16string_view name, double value);

private:
  // The drawing part and its relationship from the sheet part, up to the open root element.
  void StartDrawingPart(int32_t relationshipNumber, int32_t drawingNumber, std::u16string_view sheetPartUri);
  void WriteActualTheme();
  void WriteClrScheme(const TThemeColorScheme& scheme);
  void WriteFontScheme(const TThemeFontScheme& scheme);
  void WriteFontDef(std::u16string_view elementName, const TThemeFont& font, const TThemeKeptXml& kept);
  void WriteThemeTextFont(std::u16string_view elementName, const TThemeTextFont& font);
  void WriteFmtScheme(const TThemeFormatScheme& scheme);
  void WriteGenericFillStyle(std::u16string_view elementName, const TFillStyleList& list, bool background);
  void WriteLnStyleLst(const TLineStyleList& list);
  void WriteEffectStyleLst(const TEffectStyleList& list);
  void WriteKept(const TThemeKeptXml& kept);
  void WriteEG_ObjectChoices(TSheetType sheetType, const TEscherOPTRecord& opt);
  void WriteOfficeDrawing(const TEscherOPTRecord& opt, const RUrObj& obj);
  void WriteNonVisualPicture(const TEscherOPTRecord& opt, const RUrObj& obj);
  void WriteGuides(std::u16string_view elementName, const TShapeGuideList& list);
  void WritePt(std::u16string_view elementName, const TShapePoint& point);
  void WriteTextRunProps(const TDrawingTextProperties& properties);

  // The sheet whose drawing part is being written.
  TSheetType FSheetType = TSheetType::Worksheet;
  const IRowColSize* FSizes = nullptr;
  const IFormulaGlobals* FGlobals = nullptr;

  TOpenXmlWriter& FDataStream;
  const TThemeRecord& FThemeRecord;
  int32_t FSheetCount;
  std::set<int32_t> FRelatedMedia;
};

// The built-in effect style list of a theme.
std::u16string_view DefaultEffectStyleList();

} // namespace sarvex
