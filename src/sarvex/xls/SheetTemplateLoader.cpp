/*
 * Builds a sheet from a template workbook by opening its Workbook stream, stepping over the
 * globals by record headers alone and handing the rest to the record loader. The loader gets the
 * caller's globals, so the sheet is read against those and not the template's skipped ones.
 */
#include "sarvex/xls/SheetTemplateLoader.h"

#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/XlsRecordLoader.h"

namespace sarvex {

void TXlsSheetTemplateLoader::LoadFirstSheet(morvaine::runtime::TStream& workbookFile, TWorkbookGlobals& globals,
                                             TSheet& sheet) const {
  TOle2File file(workbookFile);
  if (!file.SelectStream(u"Workbook", true)) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  // Skip the template's globals up to and including their EOF, record by record.
  const int64_t length = file.Length();
  int64_t position = 0;
  for (;;) {
    // A whole 4-byte header must remain, so a stream without an EOF record ends in an exception,
    // not an endless loop.
    if (position + 4 > length) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    uint8_t header[4];
    file.SetPosition(position);
    file.Read(header, 4);
    // Both values are little-endian: bytes 09 08 10 00 give id 0x0809 and size 16, which moves
    // position on by 20.
    const int32_t id = header[0] | (header[1] << 8), size = header[2] | (header[3] << 8);
    position += 4 + size;
    if (id == TXlsRecordLoader::Id_EOF) break;
  }
  // The EOF record's own size can still point past the end of the stream.
  if (position > length) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  file.SetPosition(position);
  // No password: the templates are not encrypted.
  TXlsRecordLoader loader(file, globals.XFMap.get(), globals.SST.get(), nullptr, &globals);
  loader.ReadHeader();
  std::unique_ptr<TBOFRecord> bof = loader.LoadBOFRecord();
  if (!bof) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  sheet.LoadFromStream(loader, std::move(bof));
}

} // namespace sarvex
