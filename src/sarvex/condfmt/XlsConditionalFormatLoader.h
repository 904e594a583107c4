#pragma once
// Collects the conditional-format records of one sheet of an XLS file while its records are
// read: rules grouped under their CONDFMT or CONDFMT12 header, CFEX records matched to the rules
// they extend (also when they come before their header), and the differential formats of the
// rules, which the end step merges into the workbook's DXF table.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sarvex/condfmt/ExcelRangeAndRules.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TConditionalFormatDXF;
class TConditionalFormatDXFList;
class TWorkbookGlobals;
class TFormatRecordList;
class TDXFRecordList;
class TCondFmtRecord;
class TCFRecord;
class TCF12Record;
class TCFExRecord;

class TXlsConditionalFormatLoader : public TSarvexObject {
public:
  // Neither the sheet's list nor the globals are owned.
  TXlsConditionalFormatLoader(TConditionalFormatDXFList& formats, TWorkbookGlobals& globals);
  ~TXlsConditionalFormatLoader() override;
  TXlsConditionalFormatLoader(const TXlsConditionalFormatLoader&) = delete;
  TXlsConditionalFormatLoader& operator=(const TXlsConditionalFormatLoader&) = delete;

  // A CONDFMT or CONDFMT12 header: a new format over its ranges joins the sheet's list.
  void StartNewCondFmt(TCondFmtRecord& record);
  // A CF rule for the latest header; ignored before any header (the dispatcher refuses that).
  void AddCF(const TCFRecord& record, TFormatRecordList& numberFormats);
  // A CF record of no bytes (LibreOffice writes its time-period rules so): it holds no rule, but
  // keeps its place among the latest header's rules for the CFEX records that count them.
  void AddEmptyCF();
  // A CF12 rule for the header a second-form CFEX just named, else the latest header; dropped
  // when there is neither.
  void AddCF12(const TCF12Record& record, TFormatRecordList& numberFormats);
  // Applies a CFEX record, or keeps it until the end step when its header has not come yet.
  void AddCFEx(std::unique_ptr<TCFExRecord> record, TFormatRecordList& numberFormats);
  // The end of the sheet's records: pending CFEX records are offered again, the rules go to their
  // formats and their differential formats into dxfTable, equal ones shared.
  void EndAllCondFmt(TFormatRecordList& numberFormats, TDXFRecordList& dxfTable);

  // Formats started so far (for tests and the dispatcher's checks).
  int32_t HeaderCount() const { return static_cast<int32_t>(FHeaders.size()); }

private:
  struct THeader {
    TConditionalFormatDXF* Format = nullptr;  // owned by the sheet's list
    TConditionalFormatRuleArray Rules;
  };
  // Applies the record; false when its header is unknown (the caller may keep it).
  bool ApplyCFEx(const TCFExRecord& record, TFormatRecordList& numberFormats);
  void EndCondFmt() {}

  TConditionalFormatDXFList& FFormats;
  TWorkbookGlobals& FGlobals;
  // Unique pointers keep a header's address stable while the vector grows.
  std::vector<std::unique_ptr<THeader>> FHeaders;
  std::unique_ptr<TDXFRecordList> FDxfList;
  std::map<int32_t, THeader*> FHeaderIndex;
  THeader* FCF12Target = nullptr;
  std::vector<std::unique_ptr<TCFExRecord>> FPending;
};

} // namespace sarvex
