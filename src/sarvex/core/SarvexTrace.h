#pragma once
// The trace of recoverable problems: readers and writers that get past a problem report it here
// as an error-info object and go on. A caller that wants the reports installs a listener for the
// current thread (the thread that reads or writes) with TListenerScope; without one the reports
// are dropped, and callers that would spend effort building a message ask Get_HasListeners first.
#include <cstdint>
#include <memory>
#include <string>

#include "sarvex/core/SarvexObject.h"

namespace sarvex {

// Kinds of problems, grouped by the high byte: 1 file formats, 3 PDF output, 6 recoveries.
enum class SarvexError : int32_t {
  XlsTooManyPageBreaks = 0x100,
  XlsxInvalidName = 0x102,
  XlsxMissingPart = 0x103,
  SaveMemberLeftOut = 0x104,
  PdfFontNotFound = 0x300,
  RecoveryInvalidName = 0x600,
  RecoveryInvalidFormulaTokens = 0x601,
  RecoveryInvalidFormat = 0x602,
  RecoveryInvalidRecordProperty = 0x603,
  // A compressed picture whose checksum does not match its bytes, whose data do not decompress
  // whole or hold more than its header gives; the bytes read are kept.
  RecoveryPictureChecksum = 0x604,
  // A shape guide whose arithmetic has no finite result (a zero divisor, a negative root); it is 0.
  RecoveryInvalidShapeGuide = 0x605,
  // A cell rectangle whose first row or column lies after its last one; it is left out.
  RecoveryInvalidRange = 0x606,
  // A conditional-format rule that cannot be applied as stored (a formula that needs the
  // calculation engine, a differential format the workbook lacks); it is kept and does not apply.
  RecoveryConditionalFormat = 0x607,
  // A pivot table naming no pivot cache of the workbook (it is left out), or a cache id given twice.
  RecoveryPivot = 0x608,
  // A drawing object that has no place on its sheet (no size, or a marker missing); it is left out.
  RecoveryDrawingObject = 0x60A,
  // A record of a workbook stream that stands between two substreams, in none: it is left out.
  RecoveryStrayRecord = 0x60B,
};

class TSarvexErrorInfo : public TSarvexObject {
public:
  TSarvexErrorInfo(SarvexError errorKind, std::u16string message)
      : FErrorKind(errorKind), FMessage(std::move(message)) {}
  SarvexError ErrorKind() const noexcept { return FErrorKind; }
  // The finished, human-readable text.
  const std::u16string& Message() const noexcept { return FMessage; }

private:
  SarvexError FErrorKind;
  std::u16string FMessage;
};

class TXlsTooManyPageBreaksError : public TSarvexErrorInfo {
public:
  TXlsTooManyPageBreaksError(std::u16string message, std::u16string fileName)
      : TSarvexErrorInfo(SarvexError::XlsTooManyPageBreaks, std::move(message)), FileName(std::move(fileName)) {}
  std::u16string FileName;
};

class TXlsxInvalidNameError : public TSarvexErrorInfo {
public:
  TXlsxInvalidNameError(std::u16string message, std::u16string fileName, std::u16string name,
                        std::u16string formula)
      : TSarvexErrorInfo(SarvexError::XlsxInvalidName, std::move(message)), FileName(std::move(fileName)),
        Name(std::move(name)), Formula(std::move(formula)) {}
  std::u16string FileName, Name, Formula;
};

class TXlsxMissingPartError : public TSarvexErrorInfo {
public:
  TXlsxMissingPartError(std::u16string message, std::u16string fileName, std::u16string partName)
      : TSarvexErrorInfo(SarvexError::XlsxMissingPart, std::move(message)), FileName(std::move(fileName)),
        PartName(std::move(partName)) {}
  std::u16string FileName, PartName;
};

// A member of the workbook that the save leaves out and goes on: the format being saved has no
// place for it, or Sarvex does not convert or write it yet. One report per item left out. Member
// names the item (`chart "Chart 1"`, `table "Sales"`, "macros"), SheetName its sheet (empty for a
// member of the workbook) and Reason why it is left out ("XLS has no place for it", "Sarvex does
// not convert charts between the formats"). Description() joins them
// in one form for every entry, the one the tools print after "left out: ".
class TSaveMemberLeftOutError : public TSarvexErrorInfo {
public:
  // The message is the description.
  TSaveMemberLeftOutError(std::u16string fileName, std::u16string member, std::u16string sheetName,
                          std::u16string reason)
      : TSarvexErrorInfo(SarvexError::SaveMemberLeftOut, Describe(member, sheetName, reason)),
        FileName(std::move(fileName)), Member(std::move(member)), SheetName(std::move(sheetName)),
        Reason(std::move(reason)) {}
  // With a message of its own.
  TSaveMemberLeftOutError(std::u16string message, std::u16string fileName, std::u16string member,
                          std::u16string sheetName, std::u16string reason)
      : TSarvexErrorInfo(SarvexError::SaveMemberLeftOut, std::move(message)), FileName(std::move(fileName)),
        Member(std::move(member)), SheetName(std::move(sheetName)), Reason(std::move(reason)) {}
  std::u16string FileName, Member, SheetName, Reason;

  // `chart "Chart 1" on sheet "Sales" (Sarvex does not convert charts between the formats)`.
  std::u16string Description() const { return Describe(Member, SheetName, Reason); }
  static std::u16string Describe(const std::u16string& member, const std::u16string& sheetName,
                                 const std::u16string& reason) {
    std::u16string text = member;
    if (!sheetName.empty()) text += u" on sheet \"" + sheetName + u"\"";
    if (!reason.empty()) text += u" (" + reason + u")";
    return text;
  }
};

class TPdfFontNotFoundError : public TSarvexErrorInfo {
public:
  TPdfFontNotFoundError(std::u16string message, std::u16string fontName, std::u16string replacement)
      : TSarvexErrorInfo(SarvexError::PdfFontNotFound, std::move(message)), FontName(std::move(fontName)),
        Replacement(std::move(replacement)) {}
  std::u16string FontName, Replacement;
};

class TRecoveryInvalidNameError : public TSarvexErrorInfo {
public:
  TRecoveryInvalidNameError(std::u16string message, std::u16string fileName, int32_t position,
                            std::u16string errorMessage)
      : TSarvexErrorInfo(SarvexError::RecoveryInvalidName, std::move(message)), FileName(std::move(fileName)),
        Position(position), ErrorMessage(std::move(errorMessage)) {}
  std::u16string FileName;
  int32_t Position;
  std::u16string ErrorMessage;
};

class TRecoveryInvalidFormulaTokens : public TSarvexErrorInfo {
public:
  TRecoveryInvalidFormulaTokens(std::u16string message, std::u16string fileName)
      : TSarvexErrorInfo(SarvexError::RecoveryInvalidFormulaTokens, std::move(message)),
        FileName(std::move(fileName)) {}
  std::u16string FileName;
};

class TRecoveryInvalidFormat : public TSarvexErrorInfo {
public:
  TRecoveryInvalidFormat(std::u16string message, std::u16string fileName, std::u16string formatText)
      : TSarvexErrorInfo(SarvexError::RecoveryInvalidFormat, std::move(message)), FileName(std::move(fileName)),
        FormatText(std::move(formatText)) {}
  std::u16string FileName, FormatText;
};

// A property of a record's property list that is shorter than its own header or runs past the
// record: the rest of that record's properties are not read.
class TRecoveryInvalidRecordProperty : public TSarvexErrorInfo {
public:
  TRecoveryInvalidRecordProperty(std::u16string message, int32_t recordId, int32_t position)
      : TSarvexErrorInfo(SarvexError::RecoveryInvalidRecordProperty, std::move(message)), RecordId(recordId),
        Position(position) {}
  int32_t RecordId;
  int32_t Position;
};

// What a caller installs to receive the reports.
class ISarvexTraceListener {
public:
  virtual ~ISarvexTraceListener() = default;
  virtual void OnError(const TSarvexErrorInfo& errorInfo) = 0;
};

class TSarvexTrace {
public:
  // Hands the report to the listener, if any, and frees it in every case, also when the
  // listener raises (the exception then reaches the reporting reader or writer).
  static void Write(std::unique_ptr<TSarvexErrorInfo> errorInfo);
  static bool Get_HasListeners() noexcept;

  // Installs a listener for the current thread until the scope ends; the previous one returns then.
  class TListenerScope {
  public:
    explicit TListenerScope(ISarvexTraceListener& listener) noexcept;
    ~TListenerScope();
    TListenerScope(const TListenerScope&) = delete;
    TListenerScope& operator=(const TListenerScope&) = delete;

  private:
    ISarvexTraceListener* FPrevious;
  };
};

} // namespace sarvex
