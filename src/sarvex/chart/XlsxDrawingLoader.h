#pragma once
// Reads the DrawingML of an XLSX package: colours, fills and lines wherever a part carries them,
// and the theme part into the workbook's THEME record.
#include <cstdint>
#include <string_view>
#include <vector>

#include "sarvex/core/DrawingColor.h"
#include "sarvex/model/ThemeRecord.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/styles/LineStyle.h"
#include "sarvex/xlsx/OpenXmlReader.h"

namespace sarvex {

class TXlsxDrawingLoader {
public:
  explicit TXlsxDrawingLoader(TOpenXmlReader& reader) : FDataStream(reader) {}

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

  TOpenXmlReader& FDataStream;
};

} // namespace sarvex
