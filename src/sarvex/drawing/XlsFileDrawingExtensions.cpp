// Drawing objects of an XLSX source that keep XML or parts a BIFF8 stream cannot hold (slicers,
// timelines, web extensions): an XLS save writes the shape or picture each shows where it is not
// understood, and leaves the XLSX data out, one trace report each.
#include <string_view>
#include <vector>

#include "sarvex/api/XlsFile.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

void TXlsFile::ReportDrawingExtensionsLeftOutOfXls() const {
  static constexpr struct {
    TExtensionType Kind;
    std::u16string_view Member, Reason;
  } Kinds[] = {
      {TExtensionType::Slicer, u"slicer", u"XLS has no form for slicers: its stand-in shape is written"},
      {TExtensionType::Slicer2012, u"table slicer", u"XLS has no form for table slicers: its stand-in shape is written"},
      {TExtensionType::Timeline, u"timeline", u"XLS has no form for timelines: its stand-in shape is written"},
      {TExtensionType::WebExtension, u"web extension",
       u"XLS has no form for web extensions: its stand-in picture is written"}};
  std::vector<TMemberUse> uses;
  for (int32_t i = 0; i < FWorkbook->Get_SheetCount(); ++i) {
    const auto* drawing = dynamic_cast<const TDrawing*>(FWorkbook->Sheets->Get_Item(i)->Drawing.get());
    if (!drawing) continue;
    for (const auto& kind : Kinds)
      for (const std::u16string& name : drawing->ExtensionNames(kind.Kind))
        TMemberGuard::Add(uses, std::u16string(kind.Member) + (name.empty() ? u"" : u" \"" + name + u"\""), i, 1,
                          kind.Reason);
  }
  TMemberGuard::ReportLeftOut(*FWorkbook, uses, u"XLS");
}

} // namespace sarvex
