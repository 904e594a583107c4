#pragma once
// Reads the DrawingML of an XLSX package: colours, fills and lines wherever a part carries them,
// and the theme part into the workbook's THEME record.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "sarvex/core/DrawingColor.h"
#include "sarvex/drawingml/XlsxChartReader.h"
#include "sarvex/records/ThemeRecord.h"
#include "sarvex/styles/DrawingTextParagraph.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/styles/IShapeFont.h"
#include "sarvex/styles/LineStyle.h"
#include "sarvex/xlsx/OpenXmlReader.h"

namespace sarvex {

class ILegacyContext;
class TClientAnchor;
class TLegacyContext;
class TLegacyInfo;
class TBlipFill;
class TChartShapeProps;
class TChartShapePropsList;
class TXlsxObjectExtension;
class TXlsxRecordLoader;
class TStructRefToken;
class TExcelFile;
class TObjectProperties;
class TSheet;
enum class TCellAnchorType : int32_t;

class TXlsxDrawingLoader : public IChartDrawingReader {
public:
  explicit TXlsxDrawingLoader(TOpenXmlReader& reader) : FDataStream(reader) {}
  // Drawing parts add their objects for this workbook (not owned).
  TXlsxDrawingLoader(TOpenXmlReader& reader, TExcelFile* xls) : FDataStream(reader), FXls(xls) {}
  // recordLoader reads the print settings of charts and collects the structured references of
  // their formulas (not owned; may be null).
  TXlsxDrawingLoader(TOpenXmlReader& reader, TExcelFile* xls, TXlsxRecordLoader* recordLoader)
      : FDataStream(reader), FXls(xls), FRecordLoader(recordLoader) {}

  // ---- Drawing parts (XlsxDrawingReader.cpp)
  // The drawing part that the current sheet part's relationship names, each of its anchors added
  // to the sheet's drawing. formulaSheet (1-based) is the context of link and macro formulas;
  // legacy, when given, holds the sheet's VML shapes and controls. Objects the drawing cannot hold
  // yet (charts, slicers, web extensions) are noted on the sheet, so that saves refuse them.
  void ReadDrawing(std::u16string_view relationshipId, TSheet& sheet, int32_t formulaSheet, ILegacyContext* legacy);
  // The shape XML of the small package that a BIFF8 shape keeps (the package the reader reads):
  // the object of its anchors into props, without placing it. False, props untouched, when the
  // package has neither shape nor picture XML.
  bool ReadDownRevDrawing(TObjectProperties& props);
  // The chart drawing part (user shapes) that the current chart part's relationship names: each
  // absolute- or relative-size anchor becomes a shape of userShapes, its object added into the
  // shape's own container with the drawing of the sheet being read.
  void ReadChartDrawing(std::u16string_view relationshipId, TChartShapePropsList& userShapes) override;
  // A chart's user shapes may hold charts again, at most this deep; deeper ones (a part naming
  // itself among them) make the file invalid.
  static constexpr int32_t MaxChartDepth = 4;
  // The cell anchor of a form control's kept "anchor" element, 1-based on the sheet's cells;
  // null when a marker is missing.
  static TClientAnchor ReadObjectAnchor(std::u16string_view anchorXml, TSheet& sheet, TExcelFile& xls);
  // Gives each form control of the sheet whose properties keep an anchor that anchor.
  static void SetControlAnchors(TLegacyContext& context, const TLegacyInfo& legacy, TSheet& sheet, TExcelFile& xls);
  // A new empty description: no anchor, new shape properties with an empty option table.
  static std::shared_ptr<TObjectProperties> NewObjectProperties();
  // Groups nest at most this deep; deeper ones make the file invalid.
  static constexpr int32_t MaxGroupDepth = 64;

  // The reader stands on the element and ends after it.
  void ReadSpPr(TObjectProperties& props);
  void ReadXfrm(TObjectProperties& props);
  void ReadStyle(TObjectProperties& props);
  // The theme font collection and colour of a "fontRef".
  IShapeFontPtr ReadFontRef();
  // The picture fill of a "blipFill"; null when it holds none.
  std::shared_ptr<const TBlipFill> ReadBlipFill();
  void ReadTxBody(TObjectProperties& props);

  // Colours: the reader stands on the start tag and ends after the element.
  TDrawingColor GetDrawingColor();
  TDrawingColor ReadSrgbClr();
  TDrawingColor ReadScrgbClr();
  TDrawingColor ReadHslClr();
  TDrawingColor ReadSysClr();
  TDrawingColor ReadSchemeClr();
  TDrawingColor ReadPrstClr();
  TSystemColor ReadSystemColor();
  TThemeColor ReadThemeColor();
  TPresetColor ReadPresetColor();
  static TThemeColor GetThemeColor(std::u16string_view name);
  std::vector<TColorTransform> ReadColorTransform();
  void ReadThemedColor(TThemeColorScheme& scheme, TThemeColor index);

  // Pictures: the "blip" element with the part it embeds and the target it links to.
  IBlipPtr ReadBlip();
  static TBlipCompression GetBlipCompression(std::u16string_view text);

  // Fills and lines.
  bool ReadEG_Fill(IFillStylePtr& fill);
  IFillStylePtr ReadSolidFill();
  IFillStylePtr ReadGradFill();
  IFillStylePtr ReadPattFill();
  void ReadBlipFill(TFillStyleList& list);
  std::vector<TDrawingGradientStop> ReadGradientStops();
  TDrawingRelativeRect ReadDrawingRelativeRect();
  ILineStylePtr ReadLineStyle();
  TLineArrow GetLineEnd();

  // The theme part named by the workbook's theme relationship, when there is one.
  void ReadTheme(TThemeRecord& themeRecord);
  // The reader stands on the "theme" element of a part that is already selected.
  void ReadActualTheme(TThemeRecord& themeRecord);

private:
  void ReadThemeElements(TThemeRecord& record);
  void ReadClrScheme(TThemeRecord& record, TThemeColorScheme& scheme);
  void ReadFontScheme(TThemeRecord& record, TThemeFontScheme& scheme);
  void ReadThemedFont(TThemeRecord& record, TThemeFontScheme& scheme, bool major);
  TThemeTextFont ReadThemeTextFont();
  void ReadFmtScheme(TThemeFormatScheme& scheme);
  void ReadFillStyleLst(TFillStyleList& list);
  void ReadLnStyleLst(TLineStyleList& list);
  // Moves into the children of the current element; false (reader past it) when it is empty.
  bool EnterChildren(std::u16string& rawName);
  std::u16string GetXml();

  // Drawing part readers (XlsxDrawingReader*.cpp).
  void ReadWsDr();
  void ReadCellAnchor(TCellAnchorType kind);
  bool ReadObjProps(TObjectProperties& props, TCellAnchorType kind, bool place);
  void ReadMarker(int32_t& row, int32_t& col, TDrawingCoordinate& rowOff, TDrawingCoordinate& colOff);
  void AddToDrawing(TObjectProperties& props);
  // The box of a comment of a strict package that waits for this shape id: adds the comment.
  bool AddAsCommentBox(const TObjectProperties& props);
  bool ReadEG_ObjectChoices(TObjectProperties& props);
  void ReadSp(TObjectProperties& props);
  void ReadPic(TObjectProperties& props);
  void ReadCxnSp(TObjectProperties& props);
  void ReadGrpSp(TObjectProperties& props);
  void ReadGraphicFrame(TObjectProperties& props);
  void ReadGraphicData(TObjectProperties& props);
  // The chart part each "chart" child of "graphicData" names; the last one read, or null.
  std::unique_ptr<TXlsxObjectExtension> ReadChart();
  void ReadUserShapes(TChartShapePropsList& userShapes);
  // False when the anchor holds no object element.
  bool ReadChartAnchor(TChartShapeProps& shape, TObjectProperties& props, bool absolute);
  // A chart's anchor marker: "x" and "y" as fractions or EMUs.
  void ReadCTMarker(double& x, double& y);
  // The charts of props (and of its members) that the drawing did not take: the structured
  // references their formulas wait with are forgotten before the charts go.
  void ForgetDroppedCharts(const TObjectProperties& props);
  void ForgetChart(const TXlsxObjectExtension* chart);
  // The graphic data of a slicer, timeline or web extension (uri names which) as the object's
  // extension: the kept XML of slicers and timelines, the package parts a web extension relates
  // to. False, with nothing read, for any other uri; true after the element otherwise.
  bool ReadGraphicExtension(TObjectProperties& props, std::u16string_view uri);
  // A "blipFill" that alternate content passes over while a web extension is read becomes the
  // web extension's picture: the one shown where the extension is not understood. True when read.
  bool ReadWebExtensionFallback(TObjectProperties& props, std::u16string_view localName);
  // A web extension read without a picture, in a choice of alternate content around its anchor,
  // waits for the picture of the fallback that follows: true when it is held.
  bool HoldWebExtension(const std::shared_ptr<TObjectProperties>& props);
  // Adds the web extension held, if any.
  void AddHeldWebExtension();
  // The relationship id of the "webextensionref" child; empty without one. Ends after the element.
  std::u16string ReadWebExtensionRef();
  // The non-visual properties element: its "cNvPr" child is read, the others are dropped;
  // "cNvPicPr" and "cNvGraphicFramePr" give the picture and frame locks.
  void ReadNvPr(TObjectProperties& props);
  void ReadCNvPr(TObjectProperties& props);
  void ReadCNvPrExt(TObjectProperties& props);
  void ReadCNvPicPr(TObjectProperties& props);
  void ReadLocks(TObjectProperties& props);
  TDrawingHyperlink ReadHlink();
  void ReadPrstGeom(TObjectProperties& props);
  void ReadSpPrExt(TObjectProperties& props);
  void ReadBodyPr(TObjectProperties& props);
  TDrawingTextParagraph ReadP();
  TDrawingParagraphProperties ReadPPr();
  TDrawingTextRun ReadR(std::u16string text);
  TDrawingTextProperties ReadRPr();
  // Each child of the current element goes to read, which reads it whole and returns true, or
  // returns false to have it passed over. The reader ends after the element.
  template <class F> void ReadChildren(F&& read) {
    std::u16string raw;
    if (!EnterChildren(raw)) return;
    while (!FDataStream.AtEndElement(raw))
      if (!read()) FDataStream.FinishTag();
  }
  // Whether the current element is the DrawingML-main one of that local name, in either the
  // transitional or the strict namespace.
  bool IsDrawingML(std::u16string_view localName);

  TOpenXmlReader& FDataStream;
  TExcelFile* FXls = nullptr;
  // The sheet whose drawing part is read, its formula context and legacy shapes.
  TSheet* FSheet = nullptr;
  int32_t FFormulaSheet = 1;
  ILegacyContext* FLegacy = nullptr;
  int32_t FGroupDepth = 0;
  TXlsxRecordLoader* FRecordLoader = nullptr;
  int32_t FChartDepth = 0;
  // The structured references each chart read by this loader waits with, by chart.
  std::vector<std::pair<const TXlsxObjectExtension*, std::vector<TStructRefToken*>>> FChartStructRefs;
  std::shared_ptr<TObjectProperties> FHeldWebExtension;
};

} // namespace sarvex
