// The workbook-level parts the model keeps from a package it read, or holds for the API: custom
// XML items with their property parts, custom data stores, the ribbon customisation, add-in task
// panes and the package and workbook parts no reader understood.
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/workbook/CustomDataStorage.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/XlsxKeptParts.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

namespace {

constexpr std::u16string_view CustomXmlPropsContentType =
    u"application/vnd.openxmlformats-officedocument.customXmlProperties+xml";

// Stem, decimal number and extension are joined with nothing between them: "/customXml/item" and 4
// give /customXml/item4.xml.
std::u16string Numbered(std::u16string_view stem, int32_t number) {
  std::u16string name(stem);
  name += Convert::ToString(static_cast<int64_t>(number));
  name += u".xml";
  return name;
}

// The kept trees of the XLSX layer, as the globals hold them.
const TPartsAndRelationships& Tree(const std::unique_ptr<TSarvexObject>& kept) {
  // The cast is unchecked and the pointer is dereferenced, so a list whose entries pass through
  // here must hold non-null TPartsAndRelationships objects.
  return static_cast<const TPartsAndRelationships&>(*kept);
}

} // namespace

// The first workbook relationship number for custom XML items. With 3 sheets and 1 external link
// book it is 3 + 1 + 6 = 10, and the items take 10, 11 and so on. Changing this sum also moves the
// custom data numbers, which are derived from it.
int32_t TXlsxRecordWriter::CustomXmlRelNumber() const {
  return SheetCount() + static_cast<int32_t>(ExternalLinkBooks().size()) + 6;
}

// Numbers go on right after the custom XML items: if those start at 10 and there are 2, the first
// store gets 12. This relies on WriteCustomXML using exactly one number per item.
int32_t TXlsxRecordWriter::CustomDataRelNumber() const {
  return CustomXmlRelNumber() + Get_Globals().CustomXMLData->Get_Count();
}

void TXlsxRecordWriter::WriteCustomXML() {
  const TCustomDataStorageList& items = *Get_Globals().CustomXMLData;
  int32_t number = CustomXmlRelNumber();
  // Items made in memory are numbered after the largest number the kept part names use.
  int32_t itemCounter = items.Get_MaxPartId();
  // Property parts count separately from the same start. If the largest kept number is 3, the
  // first unnamed item becomes item4.xml and the first unnamed property part itemProps4.xml; the
  // two can drift apart when an item has no property part or several.
  int32_t propCounter = itemCounter;
  for (const auto& item : items) {
    std::u16string partName = item->PartName;
    if (partName.empty()) partName = Numbered(u"/customXml/item", ++itemCounter);
    FDataStream.WritePart(partName, u"application/xml", item->Data);
    FDataStream.CreateRelationshipToUri(OpenXmlUri::Workbook, TOpenXmlWriter::MakeRelativeUri(OpenXmlUri::Workbook, partName),
                                        0, FDataStream.Namespaces().CustomXmlRelType, FDataStream.GetRId(number++));
    WriteCustomXMLProps(partName, propCounter, *item);
  }
}

// The counter is passed by reference so that unnamed property parts of different items get
// different names. A kept name does not advance it.
void TXlsxRecordWriter::WriteCustomXMLProps(std::u16string_view itemPartName, int32_t& propCounter,
                                            const TCustomDataStorage& item) {
  // Restarts at 1 for each item, because these relationships belong to the item part and not to
  // the workbook.
  int32_t number = 1;
  for (const auto& prop : item.Props) {
    const std::u16string partName =
        prop->PartName.empty() ? Numbered(u"/customXml/itemProps", ++propCounter) : prop->PartName;
    // The declaration is put in front here, so the kept text must not bring one of its own.
    std::u16string text = u"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";
    text += prop->Xml;
    std::vector<uint8_t> bytes = TEncoding::UTF8().GetPreamble();
    const std::vector<uint8_t> body = TEncoding::UTF8().GetBytes(text);
    bytes.insert(bytes.end(), body.begin(), body.end());
    FDataStream.WritePart(partName, CustomXmlPropsContentType, bytes);
    FDataStream.CreateRelationshipToUri(itemPartName, TOpenXmlWriter::MakeRelativeUri(itemPartName, partName), 0,
                                        FDataStream.Namespaces().CustomXmlPropsRelType, FDataStream.GetRId(number++));
  }
}

// Stores must already carry a part name, since none is made up here as it is for custom XML items.
void TXlsxRecordWriter::WriteCustomData() {
  int32_t number = CustomDataRelNumber();
  for (const auto& store : *Get_Globals().CustomData) {
    FDataStream.WritePart(store->PartName, u"application/vnd.ms-excel.customDataProperties+xml", store->Data);
    FDataStream.CreateRelationshipToUri(OpenXmlUri::Workbook,
                                        TOpenXmlWriter::MakeRelativeUri(OpenXmlUri::Workbook, store->PartName), 0,
                                        KeptPartTypes::CustomDataProps(), FDataStream.GetRId(number++));
    WriteCustomItemData(*store);
  }
}

void TXlsxRecordWriter::WriteCustomItemData(const TCustomDataStorage& store) {
  int32_t number = 1;
  for (const auto& prop : store.Props) {
    FDataStream.CreateRelationshipToUri(store.PartName, TOpenXmlWriter::MakeRelativeUri(store.PartName, prop->PartName),
                                        0, KeptPartTypes::CustomData(), FDataStream.GetRId(number++));
    FDataStream.WritePart(prop->PartName, prop->ContentType, prop->Data);
  }
}

void TXlsxRecordWriter::WriteUserCustomizations() {
  const std::vector<uint8_t>& ui = Get_Globals().UserCustomization;
  if (ui.empty()) return;
  static constexpr std::u16string_view PartName = u"/userCustomization/customUI.xml";
  // The empty source stands for the package itself, and the target loses its leading slash to
  // become relative to the package root. The number 5 is fixed, so no other package relationship
  // may use it.
  FDataStream.CreateRelationshipToUri(u"", PartName.substr(1), 0, KeptPartTypes::UserCustomization(),
                                      FDataStream.GetRId(5));
  FDataStream.WritePart(PartName, u"application/xml", ui);
}

void TXlsxRecordWriter::WriteWebAddinTaskPanes() {
  const auto& panes = Get_Globals().WebAddinTaskPanes;
  for (size_t i = 0; i < panes.size(); ++i)
    FDataStream.WriteAllParts(FDataStream.GetRId(5000 + static_cast<int32_t>(i)), u"", Tree(panes[i]));
}

void TXlsxRecordWriter::WriteUnknownParts() {
  const TWorkbookGlobals& globals = Get_Globals();
  // Task panes also shift this start: 3 panes take 5000 to 5002 and the first unknown part gets
  // 10003.
  const int32_t first = 10000 + static_cast<int32_t>(globals.WebAddinTaskPanes.size());
  for (size_t i = 0; i < globals.UnknownParts.size(); ++i)
    FDataStream.WriteAllParts(FDataStream.GetRId(first + static_cast<int32_t>(i)), u"", Tree(globals.UnknownParts[i]));
  // These trees hang from the workbook part, so their numbers must be unique among its
  // relationships, not among those of the package.
  for (size_t i = 0; i < globals.UnknownWorkbookParts.size(); ++i)
    FDataStream.WriteAllParts(FDataStream.GetRId(FirstKeptWorkbookPartNumber + static_cast<int32_t>(i)),
                              OpenXmlUri::Workbook, Tree(globals.UnknownWorkbookParts[i]));
}

} // namespace sarvex
