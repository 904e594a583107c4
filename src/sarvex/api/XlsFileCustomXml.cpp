// The workbook's custom XML parts through the API: items read from a package, or added here.
#include "sarvex/api/XlsFile.h"
#include "sarvex/workbook/CustomDataStorage.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

// Every method here works straight on the custom XML list held by the workbook globals, so a part
// added is at once counted, readable and removable. The API counts parts from 1 and the list from
// 0, hence the subtraction after each range check.
int32_t TXlsFile::Get_CustomXmlPartCount() { return Globals().CustomXMLData->Get_Count(); }

void TXlsFile::AddCustomXmlPart(const TCustomXmlPart& part) {
  TCustomDataStorageList& items = *Globals().CustomXMLData;
  const std::vector<std::u16string> schemas = part.Get_Schemas();
  // The strict setting is read at the moment of the call, so it must be set before the part is
  // added.
  const std::u16string_view ns = Get_StrictOpenXml() ? CustomXmlNs::Strict : CustomXmlNs::Transitional;
  items.Add(std::make_unique<TCustomDataStorage>(GuidFromBytes(part.Id), part.Xml, schemas, ns));
}

TCustomXmlPart TXlsFile::GetCustomXmlPart(int32_t index) {
  const TCustomDataStorageList& items = *Globals().CustomXMLData;
  // An empty list gives the range 1 to 0, which no index meets.
  CheckRange(index, 1, items.Get_Count(), TVevParam::Index);
  return items.GetItems(index - 1).ToCustomXmlPart();
}

void TXlsFile::RemoveCustomXmlPart(int32_t index) {
  TCustomDataStorageList& items = *Globals().CustomXMLData;
  CheckRange(index, 1, items.Get_Count(), TVevParam::Index);
  items.RemoveAt(index - 1);
}

} // namespace sarvex
