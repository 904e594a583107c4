// Cell formats and fonts of the workbook object.
#include "sarvex/api/XlsFile.h"

#include "sarvex/core/ExcelGradient.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/model/FontRecord.h"
#include "sarvex/model/FormatRecord.h"
#include "sarvex/model/StyleRecord.h"
#include "sarvex/model/WorkbookGlobals.h"
#include "sarvex/model/XFRecord.h"
#include "sarvex/model/XFRecordList.h"

namespace sarvex {

namespace {

void FixAutomatic(TExcelColor& color, TAutomaticColor kind) {
  if (color.IsAutomatic() && color.AutomaticFillType() != kind) color = TExcelColor::FromAutomatic(kind);
}

// Automatic colours of the kind their place expects: the font's, the borders', and the fill's as
// its pattern wants them; a gradient takes its first stop as foreground.
void FixColors(TVevFormat& f) {
  FixAutomatic(f.Font.Color, TAutomaticColor::Font);
  for (TVevOneBorder* b : {&f.Borders.Left, &f.Borders.Right, &f.Borders.Top, &f.Borders.Bottom, &f.Borders.Diagonal})
    FixAutomatic(b->Color, TAutomaticColor::DefaultForeground);
  TVevFillPattern& fill = f.FillPattern;
  if (fill.Pattern == TVevPatternStyle::Gradient) {
    fill.BgColor = TExcelColor::FromAutomatic(TXFRecord::GetDefaultBgAutoColor(fill.Pattern));
    if (const IExcelGradient* g = fill.Get_Gradient(); g && !g->Stops().empty()) fill.FgColor = g->Stops()[0].Color;
  }
  FixAutomatic(fill.BgColor, TXFRecord::GetDefaultBgAutoColor(fill.Pattern));
  FixAutomatic(fill.FgColor, TXFRecord::GetDefaultFgAutoColor(fill.Pattern));
}

} // namespace

TWorkbookGlobals& TXlsFile::Globals() const {
  if (!FGlobals) TVevMessages::ThrowException(VevErr::NoOpenFile);
  return *FGlobals;
}

TXFGlobals TXlsFile::XFGlobals() const {
  TWorkbookGlobals& g = Globals();
  TXFGlobals r;
  r.Workbook = const_cast<TXlsFile*>(this);
  r.Fonts = g.Fonts.get();
  r.Formats = g.Formats.get();
  r.Styles = g.Styles.get();
  r.Borders = g.Borders.get();
  r.Patterns = g.Patterns.get();
  r.StyleXF = g.StyleXF.get();
  r.CellXF = g.CellXF.get();
  return r;
}

const TSarvexFormatSettings& TXlsFile::Culture() const {
  return FormatSettings ? *FormatSettings : TSarvexFormatSettings::Current();
}

TVevFormat TXlsFile::GetFormat(int32_t xf) {
  TWorkbookGlobals& g = Globals();
  CheckRange(xf, 0, g.CellXF->Get_Count() - 1, TVevParam::FormatIndex);
  return g.CellXF->Get_Item(xf)->VevFormat(*g.Styles, *g.Fonts, *g.Formats, *g.Borders, *g.Patterns);
}

int32_t TXlsFile::Get_FormatCount() { return Globals().CellXF->Get_Count(); }

int32_t TXlsFile::AddFormat(const TVevFormat& format) {
  TXFGlobals globals = XFGlobals();
  if (format.IsStyle) TVevMessages::ThrowException(VevErr{159});
  TVevFormat fixed = format.Clone();
  FixColors(fixed);
  auto record = std::make_unique<TXFRecord>(fixed, false, globals, true);
  int32_t position = -1;
  if (globals.CellXF->FindFormat(*record, position)) return position;
  return globals.CellXF->AddFormat(std::move(record));
}

void TXlsFile::SetFormat(int32_t xf, const TVevFormat& format) {
  TXFGlobals globals = XFGlobals();
  TXFRecordList& list = format.IsStyle ? *globals.StyleXF : *globals.CellXF;
  CheckRange(xf, 0, list.Get_Count() - 1, TVevParam::FormatIndex);
  if (list.Get_Item(xf)->IsStyle != format.IsStyle) TVevMessages::ThrowException(VevErr{160});
  auto record = std::make_unique<TXFRecord>(format, format.IsStyle && xf == 0, globals, true);
  const TXFRecord* stored = record.get();
  list.Delete(xf);
  list.Insert(xf, std::move(record));
  if (format.IsStyle) globals.CellXF->UpdateChangedStyleInCellXF(xf, stored, false);
}

TVevFont TXlsFile::GetFont(int32_t fontIndex) { return Globals().Fonts->GetFont(fontIndex); }

int32_t TXlsFile::AddFont(const TVevFont& font) { return Globals().Fonts->AddFont(font); }

void TXlsFile::SetFont(int32_t fontIndex, const TVevFont& font) {
  CheckFileOpen();
  Globals().Fonts->SetFont(fontIndex, font);
}

int32_t TXlsFile::Get_FontCount() { return Globals().Fonts->Get_Count(); }

TVevFont TXlsFile::GetDefaultFont() { return Globals().Fonts->GetFont(0); }

TVevFont TXlsFile::Get_GetDefaultFontNormalStyle() {
  TWorkbookGlobals& g = Globals();
  if (g.StyleXF->Get_Count() == 0) return g.Fonts->GetFont(0);
  return g.Fonts->GetFont(g.StyleXF->Get_Item(0)->FontIndex);
}

std::u16string TXlsFile::GetFormatString(int32_t xf) {
  TWorkbookGlobals& g = Globals();
  if (xf < 0 || xf >= g.CellXF->Get_Count()) xf = 0;
  if (g.CellXF->Get_Count() == 0) return {};
  return g.Formats->Format(g.CellXF->Get_Item(xf)->FormatIndex);
}

THVevAlignment TXlsFile::GetFormatHorizontalAlign(int32_t xf) {
  TWorkbookGlobals& g = Globals();
  if (xf < 0 || xf >= g.CellXF->Get_Count()) return THVevAlignment::General;
  return g.CellXF->Get_Item(xf)->HAlignment();
}

bool TXlsFile::GetFormatWraps(int32_t xf) {
  TWorkbookGlobals& g = Globals();
  if (xf < 0 || xf >= g.CellXF->Get_Count()) return false;
  return g.CellXF->Get_Item(xf)->WrapText();
}

} // namespace sarvex
