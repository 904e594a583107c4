#pragma once
// The hyperlinks element of a sheet part.
namespace sarvex {

class TOpenXmlReader;
class TSheet;

// The cursor stands on the hyperlinks element; it ends after it. Each hyperlink with a valid
// ref joins the sheet's hyperlinks; its target comes from the sheet part's relationship and is
// never opened. An r:id that names no relationship leaves the link without a target (the package
// reader reports the missing relationship).
void ReadXlsxHyperlinks(TOpenXmlReader& reader, TSheet& sheet);

} // namespace sarvex
