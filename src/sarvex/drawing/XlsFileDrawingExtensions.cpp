// Drawing objects of an XLSX source that keep XML or parts a BIFF8 stream cannot hold: an XLS
// save is refused before anything is written, naming each kind.
#include <vector>

#include "sarvex/api/XlsFile.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/model/MemberGuard.h"
#include "sarvex/model/Sheet.h"
#include "sarvex/model/SheetList.h"
#include "sarvex/model/Workbook.h"

namespace sarvex {

void TXlsFile::RefuseDrawingExtensionsInXls() const {
  static constexpr std::pair<TExtensionType, std::u16string_view> Kinds[] = {
      {TExtensionType::Slicer, u"slicer shapes"},
      {TExtensionType::Slicer2012, u"table slicer shapes"},
      {TExtensionType::Timeline, u"timeline shapes"},
      {TExtensionType::WebExtension, u"web extensions"}};
  std::vector<TMemberUse> uses;
  for (int32_t i = 0; i < FWorkbook->Get_SheetCount(); ++i) {
    const auto* drawing = dynamic_cast<const TDrawing*>(FWorkbook->Sheets->Get_Item(i)->Drawing.get());
    if (!drawing) continue;
    for (const auto& [kind, member] : Kinds) TMemberGuard::Add(uses, member, i, drawing->ExtensionCount(kind));
  }
  TMemberGuard::RefuseAny(*FWorkbook, uses, u"not written to XLS yet");
}

} // namespace sarvex
