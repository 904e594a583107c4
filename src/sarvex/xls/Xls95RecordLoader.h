#pragma once
// The loader of BIFF5 and BIFF7 workbooks (a "Book" stream). Every old record becomes the BIFF8
// body the BIFF8 loader would have read and is placed by the same dispatcher, so the model only
// ever holds BIFF8: 8-bit strings are decoded in the workbook's code page (or that of the cell's
// font), formulas are transcoded to BIFF8 tokens, and notes are collected to become comments once
// the workbook is loaded. Charts are not converted: each is dropped with a trace entry.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/EncodingHelper.h"
#include "sarvex/formula/ExternSheetList.h"
#include "sarvex/xls/XlsRecordLoader.h"

namespace sarvex {

class TSheet;
class TReferences;

// A note of an old sheet, kept until loading ends; row and column are 0-based.
struct TBiff5NoteRecord {
  TSheet* Sheet = nullptr;
  int32_t Row = 0;
  int32_t Col = 0;
  std::u16string Text;
};

// The text encoding of a font charset, the last one kept.
class TFontCodepageCache {
public:
  // The code page a font charset stands for; 0 for ANSI and every charset not listed (the
  // workbook's code page applies).
  static int32_t CodePageOfCharSet(int32_t charSet);
  // The encoding of the charset, made on first use; null for the workbook's.
  const TEncoding* Get(int32_t charSet);

private:
  int32_t FCharSet = -1;
  std::unique_ptr<TEncoding> FEncoding;
};

// The workbook's reference table as the collected sheet references are added to it.
class TReferencesTarget : public IExternSheetReferences {
public:
  explicit TReferencesTarget(TReferences& references) : FReferences(references) {}
  int32_t AddSheet(int32_t sheetCount, int32_t firstSheet, int32_t lastSheet) override;
  int32_t AddSheetFromExternalFile(const std::u16string& fileName, const std::u16string& firstSheetName,
                                   const std::u16string& lastSheetName) override;

private:
  TReferences& FReferences;
};

// The text encoding of 8-bit strings: one supplied by the caller (never replaced), or code page
// 1252 until a CODEPAGE record names another.
class TWorkbookEncoding {
public:
  explicit TWorkbookEncoding(const TEncoding* supplied) : FSupplied(supplied) {}
  const TEncoding& Get() const { return FSupplied ? *FSupplied : FOwn ? *FOwn : Ansi(); }
  // CODEPAGE: 367 ASCII, 32768 Mac Roman, 32769 Windows-1252, else the number. A code page no
  // converter knows, or 1200 (UTF-16, which no 8-bit text is in), keeps the current one, with a trace
  // entry.
  void SetCodePage(int32_t codePage);
  static const TEncoding& Ansi();

private:
  const TEncoding* FSupplied;
  std::unique_ptr<TEncoding> FOwn;
};

class TXls95RecordLoader : public TXlsRecordLoader {
public:
  TXls95RecordLoader(TOle2File& dataStream, TWorkbookGlobals* globals, TSST* sst, TEncryptionData* encryption,
                     const TEncoding* encoding);
  TXls95RecordLoader(TRecordStream& dataStream, TWorkbookGlobals* globals, TSST* sst, TEncryptionData* encryption,
                     const TEncoding* encoding);

  int32_t Get_GridSize() const override { return 0; }
  bool Get_RewritesOlderFormulas() const override { return true; }
  void LoadRecord(TRCX* rcx, bool inGlobals) override;
  // A sheet the model does not read (a chart sheet, a module): only its BOF and EOF are kept.
  void LoadUnsupportedRecord(TMiscRecordList& list, int32_t& level) override;
  std::unique_ptr<TBaseRecord> LoadChartRecord(TRCX* rcx) override;
  std::unique_ptr<TxBaseRecord> LoadxBaseRecord() override;
  std::unique_ptr<TBaseRecord> LoadDrawingRecord() override;
  std::unique_ptr<TBOFRecord> LoadBOFRecord() override;
  // Adds the collected sheet references to the workbook; each lands at its own index.
  void FinishLoading() override;

  // The notes read, in file order, for the workbook object to turn into comments.
  std::vector<TBiff5NoteRecord> TakeNotes() { return std::move(FNotes); }

protected:
  // The body converted to BIFF8; false when the record is not kept.
  virtual bool Convert(int32_t& id, std::vector<uint8_t>& body, bool inGlobals);
  // Whether a record read in a sheet goes to the workbook globals.
  virtual bool ToWorkbook(int32_t id) const { return false; }
  // The formula whose length word is at lengthPos, its tokens after it, as BIFF8: the bytes before
  // the length, the converted length, tokens and array values.
  std::vector<uint8_t> ConvertFormula(const std::vector<uint8_t>& body, int32_t lengthPos, const TEncoding& encoding,
                                      bool nameFlag);
  // Converted tokens (from start, size bytes, then array values) appended to out.
  int32_t AppendFormula(std::vector<uint8_t>& out, const std::vector<uint8_t>& source, int32_t start, int32_t size,
                        const TEncoding& encoding, bool nameFlag);
  std::vector<uint8_t> ConvertName(const std::vector<uint8_t>& body);
  // The encoding of a cell's text: its font's charset decides, else the workbook's.
  const TEncoding& CellEncoding(const std::vector<uint8_t>& body);
  void SkipSubstream();
  // A BIFF8 DV body from a BIFF7 one: 8-bit texts without option byte, BIFF5 formula tokens.
  // A BIFF8 AUTOFILTER body from a BIFF5 one, whose texts have no option byte.
  std::vector<uint8_t> ConvertFilterCriteria(const std::vector<uint8_t>& body, const TEncoding& encoding);
  std::vector<uint8_t> ConvertValidation(const std::vector<uint8_t>& body, const TEncoding& encoding);
  void AddNote(const std::vector<uint8_t>& body);
  // OBJ and IMDATA: a picture object waits for the IMDATA right after it, whose picture the
  // drawing layer adds to the sheet. pending is the object read just before (may be null).
  void LoadPictureRecord(int32_t id, std::vector<uint8_t> body, std::unique_ptr<TContinueRecord>& chain,
                         std::unique_ptr<TxBaseRecord> pending);
  std::u16string CurrentSheetName() const;
  // LoadRecord without the place added to a failure.
  void LoadOlderRecord(TRCX* rcx, bool inGlobals);

  TWorkbookEncoding FEncoding;
  TFontCodepageCache FFontCodepages;
  TExternSheetList FSheetReferences;
  std::vector<TBiff5NoteRecord> FNotes;
  TWorkbookGlobals* FGlobals;
  // The dialect of the formulas, and the file's own EXTERNSHEET list (BIFF2-4 only).
  int32_t FVersion = 5;
  TExternSheetInFileList* FFileSheets = nullptr;
  // The picture object read last, for the IMDATA that may follow it.
  std::unique_ptr<TxBaseRecord> FPendingPicture;
  // The 0-based index of the sheet being read; -1 in the globals.
  int32_t FSheetIndex = -1;
  // A chart sheet began whose chart is not read: its sheet counts it with its first record.
  bool FChartSheetPending = false;
};

} // namespace sarvex
