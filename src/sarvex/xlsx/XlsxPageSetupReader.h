#pragma once
// The print settings elements a worksheet and a chart part share: page margins, page setup and
// headers and footers, read into a page setup. The cursor stands on the element; it ends after it.
#include "sarvex/records/PageSetup.h"
#include "sarvex/xlsx/OpenXmlReader.h"

namespace sarvex::XlsxPageSetupReader {

// A chart's margins name their sides "l", "r", "t" and "b"; a sheet's "left", "right", ...
void ReadPageMargins(TOpenXmlReader& r, TPageSetup& pageSetup, bool chartNames);
void ReadPageSetup(TOpenXmlReader& r, TPageSetup& pageSetup);
void ReadHeaderFooter(TOpenXmlReader& r, TPageSetup& pageSetup);

} // namespace sarvex::XlsxPageSetupReader
