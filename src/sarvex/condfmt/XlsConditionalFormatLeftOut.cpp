/*
 * Compares one rule with what the XLS records will carry and reports what gets lost. Find runs
 * independent checks over the rule, its differential format, its data bar or icon set and its
 * thresholds, and collects a short phrase for each loss. TraceRule builds a trace entry around
 * each phrase, so a phrase has to read well after the word "without".
 */
#include "sarvex/condfmt/XlsConditionalFormatLeftOut.h"

#include "sarvex/condfmt/ConditionalFormatDefDXF.h"
#include "sarvex/condfmt/ConditionalFormatRuleDXF.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/records/DXFRecord.h"

namespace sarvex {

std::vector<TCondFmtPartLeftOut> TXlsConditionalFormatLeftOut::Find(const TConditionalFormatRuleDXF& rule,
                                                                    const TDXFRecordList* dxfTable, bool asCF12) {
  std::vector<TCondFmtPartLeftOut> out;
  // The DXFN block of the records has places for these; the writer does not fill them yet.
  const auto notWritten = [&out](std::u16string what) { out.push_back({std::move(what), true}); };
  if (!rule.Id.empty()) out.push_back({u"the rule identifier"});
  // A rule whose index lies outside the table, such as -1, has no differential format to check,
  // and without a table these checks are skipped as well.
  if (dxfTable && rule.DxfId >= 0 && rule.DxfId < dxfTable->Get_Count()) {
    const TDXFRecord& dxf = *dxfTable->Get_Item(rule.DxfId);
    if (!(dxf.ApplyCellAlignment == TVevApplyCellAlignment{})) notWritten(u"the alignment of its format");
    if (dxf.ApplyLocked || dxf.ApplyHidden) notWritten(u"the protection of its format");
    if (dxf.ApplyBorders.HasValue() && (dxf.ApplyBorders.ApplyDiagonal || dxf.ApplyBorders.ApplyDiagonalStyle))
      notWritten(u"the diagonal borders of its format");
    if (dxf.ApplyFont.HasValue() && dxf.ApplyFont.ApplyName) notWritten(u"the font name of its format");
    // Depends on the record form: a CF12 record gets the number format, so only a rule saved as a
    // plain CF record loses it.
    if (!asCF12 && dxf.NumFormat) notWritten(u"the number format of its format");
  }
  const bool graded = rule.Kind == TConditionalFormatKind::ColorScale ||
                      rule.Kind == TConditionalFormatKind::DataBar || rule.Kind == TConditionalFormatKind::IconSet;
  // A CF12 record has a formula for any rule; the writer gives range rules none.
  if (graded && rule.Formula1) notWritten(u"the formula of a colour scale, data bar or icon set");
  if (const TConditionalFormatDefDataBarDXF* bar = rule.DataBarDef.get()) {
    // A default-constructed bar serves as the yardstick, so only settings changed from their
    // defaults are reported, and several changed ones still give a single entry.
    const TConditionalFormatDefDataBarDXF plain;
    if (bar->Border != plain.Border || bar->GradientFill != plain.GradientFill ||
        bar->NegativeBarColorSameAsPositive != plain.NegativeBarColorSameAsPositive ||
        bar->NegativeBarBorderColorSameAsPositive != plain.NegativeBarBorderColorSameAsPositive ||
        bar->AxisPosition != plain.AxisPosition)
      out.push_back({u"the data-bar border, gradient, negative-bar and axis settings"});
  }
  if (rule.IconSetDef && !rule.IconSetDef->CustomIcons.empty()) out.push_back({u"the custom icons of the icon set"});
  // At most one threshold list is examined: the data bar's if there is one, else the icon set's,
  // else the colour scale's. It stays null for rules of other kinds.
  const TConditionalFormatValueListDXF* values = nullptr;
  if (rule.DataBarDef) values = rule.DataBarDef->Values.get();
  else if (rule.IconSetDef) values = rule.IconSetDef->Values.get();
  else if (rule.ColorScaleDef && rule.ColorScaleDef->ValuesAndColors) values = rule.ColorScaleDef->ValuesAndColors->Values.get();
  if (values) {
    for (int32_t i = 0; i < values->Count(); ++i) {
      const TCfvoType type = values->Items(i).ValueType;
      if (type == TCfvoType::AutoMin || type == TCfvoType::AutoMax) {
        out.push_back({u"automatic minimum and maximum thresholds (written as minimum and maximum)"});
        // One entry covers both ends, so a bar with automatic minimum and maximum is reported
        // once.
        break;
      }
    }
  }
  return out;
}

void TXlsConditionalFormatLeftOut::TraceRule(const TConditionalFormatRuleDXF& rule, const TDXFRecordList* dxfTable,
                                             bool asCF12) {
  for (const TCondFmtPartLeftOut& part : Find(rule, dxfTable, asCF12)) {
    const std::u16string why = part.NotWrittenYet ? u"Sarvex does not write it to XLS yet" : u"XLS has no place for it";
    TSarvexTrace::Write(std::make_unique<TSaveMemberLeftOutError>(
        u"A conditional-format rule was saved to XLS without " + part.What + u": " + why + u".", u"",
        u"conditional format: " + part.What, u"", why));
  }
}

} // namespace sarvex
