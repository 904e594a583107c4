// Cell formats and fonts of the workbook object.
#include "sarvex/api/XlsFile.h"

#include "sarvex/core/ExcelGradient.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/VevApplyFormat.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/styles/BuiltInStyles.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/records/XFRecord.h"
#include "sarvex/records/XFRecordList.h"

namespace sarvex {

namespace {

// Converts between the public TVevFormat and the XF records of the workbook globals, and applies
// formats to cells and named styles. A format becomes a record through the lists that XFGlobals
// gathers; AddFormat repairs its colours and looks for an equal record before adding one.
// SetCellFormat reads the format index of a cell, merges in the chosen parts, stores the result
// through AddFormat and writes the new index back. Cell formats and style formats live in two
// lists with separate 0-based indexes, while named styles are counted from 1.
void FixAutomatic(TExcelColor& color, TAutomaticColor kind) {
  if (color.Get_IsAutomatic() && color.AutomaticFillType() != kind) color = TExcelColor::FromAutomatic(kind);
}

// Automatic colours of the kind their place expects: the font's, the borders', and the fill's as
// its pattern wants them; a gradient takes its first stop as foreground.
void FixColors(TVevFormat& f) {
  FixAutomatic(f.Font.Color, TAutomaticColor::Font);
  for (TVevOneBorder* b : {&f.Borders.Left, &f.Borders.Right, &f.Borders.Top, &f.Borders.Bottom, &f.Borders.Diagonal})
    FixAutomatic(b->Color, TAutomaticColor::DefaultForeground);
  TVevFillPattern& fill = f.FillPattern;
  if (fill.Pattern == TVevPatternStyle::Gradient) {
    // The background of a gradient is replaced even when it was an explicit colour, unlike the
    // repairs below, which touch automatic colours only.
    fill.BgColor = TExcelColor::FromAutomatic(TXFRecord::GetDefaultBgAutoColor(fill.Pattern));
    // A gradient without stops keeps the foreground it came with, apart from the automatic repair
    // at the end.
    if (const IExcelGradient* g = fill.Get_Gradient(); g && !g->Stops().empty()) fill.FgColor = g->Stops()[0].Color;
  }
  FixAutomatic(fill.BgColor, TXFRecord::GetDefaultBgAutoColor(fill.Pattern));
  FixAutomatic(fill.FgColor, TXFRecord::GetDefaultFgAutoColor(fill.Pattern));
}

} // namespace

// Throws NoOpenFile when there is no workbook, so a method that starts here needs no CheckFileOpen
// of its own.
TWorkbookGlobals& TXlsFile::Globals() const {
  if (!FWorkbook) TVevMessages::ThrowException(VevErr::NoOpenFile);
  return *FWorkbook->Globals;
}

// Borrows the lists from the globals without owning them, so the result must not be kept beyond
// the open workbook. The const_cast is needed because the structure takes a workbook that can be
// changed, while this method is const.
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

// Settings given to this workbook win over the current ones; the reference points at whichever was
// chosen and is not a copy.
const TSarvexFormatSettings& TXlsFile::Culture() const {
  return FormatSettings ? *FormatSettings : TSarvexFormatSettings::Current();
}

TVevFormat TXlsFile::GetFormat(int32_t xf) {
  TWorkbookGlobals& g = Globals();
  // With 20 cell formats the valid indexes are 0 to 19; the value returned is built from the
  // record, so changing it has no effect until SetFormat or AddFormat is called.
  CheckRange(xf, 0, g.CellXF->Get_Count() - 1, TVevParam::FormatIndex);
  return g.CellXF->Get_Item(xf)->VevFormat(*g.Styles, *g.Fonts, *g.Formats, *g.Borders, *g.Patterns);
}

int32_t TXlsFile::Get_FormatCount() { return Globals().CellXF->Get_Count(); }

int32_t TXlsFile::AddFormat(const TVevFormat& format) {
  TXFGlobals globals = XFGlobals();
  // Styles have their own list and a name, so they go through SetStyle instead.
  if (format.IsStyle) TVevMessages::ThrowException(VevErr{159});
  // The caller's format is const, so colours are repaired in a copy. This comes before the record
  // is built, so that the search below compares repaired colours.
  TVevFormat fixed = format.Clone();
  FixColors(fixed);
  auto record = std::make_unique<TXFRecord>(fixed, false, globals, true);
  int32_t position = -1;
  // An equal record gives its index back and the new one is dropped, so adding the same format
  // twice does not lengthen the list.
  if (globals.CellXF->FindFormat(*record, position)) return position;
  return globals.CellXF->AddFormat(std::move(record));
}

void TXlsFile::SetFormat(int32_t xf, const TVevFormat& format) {
  TXFGlobals globals = XFGlobals();
  // The same number means different formats in the two lists: index 3 with IsStyle set is the
  // fourth style format, without it the fourth cell format.
  TXFRecordList& list = format.IsStyle ? *globals.StyleXF : *globals.CellXF;
  CheckRange(xf, 0, list.Get_Count() - 1, TVevParam::FormatIndex);
  if (list.Get_Item(xf)->IsStyle != format.IsStyle) TVevMessages::ThrowException(VevErr{160});
  auto record = std::make_unique<TXFRecord>(format, format.IsStyle && xf == 0, globals, true);
  // Taken before the move below empties the unique_ptr; the record itself stays at the same
  // address once the list owns it.
  const TXFRecord* stored = record.get();
  // Removing and inserting at the same position keeps the index, so cells that refer to it pick up
  // the new format without being visited.
  list.Delete(xf);
  list.Insert(xf, std::move(record));
  // Cell formats may be based on the style just replaced, so they are brought up to date from the
  // new record.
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
  // Style format 0 supplies the font; font 0 stands in when the workbook has no style formats.
  if (g.StyleXF->Get_Count() == 0) return g.Fonts->GetFont(0);
  return g.Fonts->GetFont(g.StyleXF->Get_Item(0)->FontIndex);
}

std::u16string TXlsFile::GetFormatString(int32_t xf) {
  TWorkbookGlobals& g = Globals();
  // An index out of range falls back to format 0 instead of throwing. The list may be empty, in
  // which case 0 is no good either, so the next line must come before the lookup: with 3 formats
  // index 7 reads format 0, with none the result is an empty string.
  if (xf < 0 || xf >= g.CellXF->Get_Count()) xf = 0;
  if (g.CellXF->Get_Count() == 0) return {};
  return g.Formats->Format(g.CellXF->Get_Item(xf)->FormatIndex);
}

THVevAlignment TXlsFile::GetFormatHorizontalAlign(int32_t xf) {
  TWorkbookGlobals& g = Globals();
  // Out of range gives General rather than an exception, unlike GetFormat.
  if (xf < 0 || xf >= g.CellXF->Get_Count()) return THVevAlignment::General;
  return g.CellXF->Get_Item(xf)->HAlignment();
}

bool TXlsFile::GetFormatWraps(int32_t xf) {
  TWorkbookGlobals& g = Globals();
  if (xf < 0 || xf >= g.CellXF->Get_Count()) return false;
  return g.CellXF->Get_Item(xf)->WrapText();
}

// ---- Applying parts of a format ---------------------------------------------------------------------

void TXlsFile::SetCellFormat(int32_t row1, int32_t col1, int32_t row2, int32_t col2, const TVevFormat& format,
                             const TVevApplyFormat& apply, bool exteriorBorders) {
  CheckFileOpen();
  CheckRowAndCol(row1, col1);
  CheckRowAndCol(row2, col2);
  TCellList& cells = *Sheet(FActiveSheet).Cells;
  // The outcome of the last cell: cells in a row usually share their format, which is then
  // combined with the new one only once.
  struct TLast {
    // No cell can match -2, because formatOneCell raises a negative index to 0 before comparing,
    // so the first cell is always worked out.
    int32_t From = -2;
    int32_t To = -1;
    bool Changed = false;
  } last;
  const auto formatOneCell = [&](int32_t r, int32_t c, const TVevApplyFormat& mask) {
    // The cell's own format comes first, with -1 for none; then GetCellFormat is asked, and format
    // 0 is the last resort.
    int32_t xf = cells.GetXFFormat(r - 1, c - 1, -1);
    if (xf < 0) xf = GetCellFormat(r, c);
    if (xf < 0) xf = 0;
    // The stored outcome is keyed by the old format alone, not by the mask. It holds only while
    // the mask stays the same, so a caller that changes the mask must reset last first.
    if (xf != last.From) {
      TVevFormat current = GetFormat(xf);
      last.From = xf;
      last.Changed = TVevApplyFormat::Apply(mask, current, format);
      // A merge that changes nothing adds no format, and the cell is then not written at all.
      last.To = last.Changed ? AddFormat(current) : xf;
    }
    if (last.Changed) cells.SetFormat(r - 1, c - 1, last.To);
  };

  if (!exteriorBorders) {
    for (int32_t r = row1; r <= row2; ++r)
      for (int32_t c = col1; c <= col2; ++c) formatOneCell(r, c, apply);
    return;
  }
  // Builds the mask for one cell: the four sides come from the arguments alone, since the caller's
  // border flags are cleared first. With nonBorders the other parts of the caller's mask are kept.
  const auto edges = [&](bool top, bool bottom, bool left, bool right, bool nonBorders) {
    TVevApplyFormat m = nonBorders ? apply : TVevApplyFormat();
    m.Borders.SetAllMembers(false);
    m.Borders.HasBorderValue = true;
    m.Borders.ApplyTop = top;
    m.Borders.ApplyBottom = bottom;
    m.Borders.ApplyLeft = left;
    m.Borders.ApplyRight = right;
    return m;
  };
  // With borders alone to apply, only the cells along the outline are visited. A block of 10 by 10
  // takes 40 calls instead of 100; a corner is visited twice, once for its horizontal edge and
  // once for its vertical one, and the second call builds on the format left by the first.
  if (apply.Get_HasOnlyBorders()) {
    const TVevApplyBorders& b = apply.Borders;
    for (int32_t c = col1; c <= col2; ++c) {
      // Each call in this loop may have another mask than the one before, so the stored outcome
      // cannot be reused.
      last = {};
      formatOneCell(row1, c, edges(b.ApplyTop, false, false, false, false));
      last = {};
      formatOneCell(row2, c, edges(false, b.ApplyBottom, false, false, false));
    }
    for (int32_t r = row1; r <= row2; ++r) {
      last = {};
      formatOneCell(r, col1, edges(false, false, b.ApplyLeft, false, false));
      last = {};
      formatOneCell(r, col2, edges(false, false, false, b.ApplyRight, false));
    }
    return;
  }
  // Inner cells need the other parts of the format too, so the whole block is walked. For rows 2
  // to 4 and columns 2 to 4, cell (2,2) gets its top and left sides, (3,3) none, and (4,4) its
  // bottom and right.
  for (int32_t r = row1; r <= row2; ++r)
    for (int32_t c = col1; c <= col2; ++c) {
      last = {};
      formatOneCell(r, c, edges(r == row1, r == row2, c == col1, c == col2, true));
    }
}

// ---- Named styles ------------------------------------------------------------------------------------

int32_t TXlsFile::Get_StyleCount() { return Globals().Styles->Count(); }

std::u16string TXlsFile::GetStyleName(int32_t index) {
  TWorkbookGlobals& g = Globals();
  CheckRange(index, 1, g.Styles->Count(), TVevParam::Index);
  return g.Styles->GetStyleName(index - 1);
}

// Goes by way of the name, so GetStyleName does the index check.
TVevFormat TXlsFile::GetStyle(int32_t index) { return GetStyle(GetStyleName(index), false); }

TVevFormat TXlsFile::GetStyle(std::u16string_view name, bool convertToCellStyle) {
  TWorkbookGlobals& g = Globals();
  TVevFormat r;
  const int32_t xf = g.Styles->GetStyle(name);
  // A name without a usable stored format falls to the branch below, which takes the built-in
  // default for that name.
  if (xf >= 0 && xf < g.StyleXF->Get_Count()) {
    r = g.StyleXF->Get_Item(xf)->VevFormat(*g.Styles, *g.Fonts, *g.Formats, *g.Borders, *g.Patterns);
  } else {
    int32_t level = 0;
    r = TBuiltInStyles::GetDefaultStyle(TBuiltInStyles::GetIdAndLevel(name, level), this);
  }
  if (convertToCellStyle) {
    // Turns the style's format into a cell format based on that style, which AddFormat will
    // accept; with IsStyle still set it would throw.
    r.IsStyle = false;
    r.Parent = name;
  }
  return r;
}

void TXlsFile::SetStyle(std::u16string_view name, const TVevFormat& format) {
  TXFGlobals globals = XFGlobals();
  TVevFormat style = format.Clone();
  // The caller may pass a cell format; only the copy is marked as a style.
  style.IsStyle = true;
  const int32_t xf = globals.AddStyleFormat(std::make_unique<TXFRecord>(style, false, globals, true));
  // The name is tied to an index, so the format has to be in the style list before this call.
  globals.Styles->SetStyle(name, xf);
  // A built-in style given a format of the caller's is a changed built-in style, which files keep
  // whether or not a cell uses it; Normal is always kept.
  if (TStyleRecord* set = globals.Styles->Find(TStyleRecord::ValidateName(name, true));
      set && set->IsBuiltInStyle() && set->BuiltInId != 0)
    set->CustomBuiltIn = true;
}

void TXlsFile::RenameStyle(std::u16string_view oldName, std::u16string_view newName) {
  Globals().Styles->RenameStyle(oldName, newName);
}

void TXlsFile::DeleteStyle(std::u16string_view name) {
  TWorkbookGlobals& g = Globals();
  g.Styles->DeleteStyle(name, g.CellXF.get());
}

std::u16string TXlsFile::GetBuiltInStyleName(int32_t styleType, int32_t level) {
  // Levels count from 1 in the API and from 0 in the built-in table: level 1 is looked up as 0.
  return TBuiltInStyles::GetName(styleType, level - 1);
}

// The reverse of GetBuiltInStyleName. Both outputs are written even when the result is false, so
// they mean something only after true.
bool TXlsFile::TryGetBuiltInStyleType(std::u16string_view name, int32_t& styleType, int32_t& level) {
  level = 0;
  styleType = TBuiltInStyles::GetIdAndLevel(name, level);
  if (!TBuiltInStyles::IsBuiltInGlobal(styleType)) return false;
  // Only the row and column level styles carry a level, returned from 1; for other styles the
  // looked-up value is passed on unchanged.
  if (styleType == TBuiltInStyles::RowLevelId || styleType == TBuiltInStyles::ColLevelId) ++level;
  return true;
}

} // namespace sarvex
