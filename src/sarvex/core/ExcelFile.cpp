/*
 * Implements the parts of the workbook base class that need no file model: settings, event
 * dispatch, cloning, range checks and a few overloads built on virtual operations. An
 * implementation's MemberwiseClone is expected to call CopySettingsTo, which makes the clone share
 * the protection, document properties and list of sharing workbooks. The destructor uses that list
 * to hand ownership on. Operations left without an override end in AbstractCall, which throws.
 */
#include "sarvex/core/ExcelFile.h"

#include "runtime/StrUtils.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/Workspace.h"

namespace sarvex {

// The list starts with one entry, this object; CopySettingsTo later adds clones to it.
TExcelFile::TExcelFile()
    : FProtection(std::make_shared<TProtection>(this)),
      FDocumentProperties(std::make_shared<TDocumentProperties>(this)),
      FSettingsFiles(std::make_shared<std::vector<TExcelFile*>>(1, this)) {}

// The protection settings and document properties are shared with clones: whichever of them is
// freed last frees these, and until then they answer for one that is still there.
TExcelFile::~TExcelFile() {
  if (FWorkspace) FWorkspace->Detach(this);
  // Leaving the list first means front() below can only be another workbook; an empty list means
  // nobody is left to take over.
  std::erase(*FSettingsFiles, this);
  if (FSettingsFiles->empty()) return;
  if (FProtection->Owner() == this) FProtection->SetOwner(FSettingsFiles->front());
  if (FDocumentProperties->Owner() == this) FDocumentProperties->SetOwner(FSettingsFiles->front());
}

double TExcelFile::Get_DpiForImages() { return TVevConsts::DpiForImages; }

void TExcelFile::OnVirtualCellRead(TSarvexObject* sender, TVirtualCellReadEventArgs& e) {
  // Calling an empty std::function would throw std::bad_function_call, so an unset handler is
  // skipped.
  if (VirtualCellRead) VirtualCellRead(sender, e);
}

void TExcelFile::OnVirtualCellStartReading(TSarvexObject* sender, TVirtualCellStartReadingEventArgs& e) {
  if (VirtualCellStartReading) VirtualCellStartReading(sender, e);
}

void TExcelFile::OnVirtualCellEndReading(TSarvexObject* sender, TVirtualCellEndReadingEventArgs& e) {
  if (VirtualCellEndReading) VirtualCellEndReading(sender, e);
}

std::unique_ptr<TExcelFile> TExcelFile::MemberwiseClone() { AbstractCall(u"MemberwiseClone"); }

std::unique_ptr<TExcelFile> TExcelFile::LightClone() {
  std::unique_ptr<TExcelFile> clone = MemberwiseClone();
  // Set after cloning, because CopySettingsTo copies the source's flag and would overwrite an
  // earlier value.
  clone->FLightClone = true;
  return clone;
}

void TExcelFile::CopySettingsTo(TExcelFile& clone) const {
  clone.AllowOverwrite = AllowOverwrite;
  clone.FProtection = FProtection;
  clone.FDocumentProperties = FDocumentProperties;
  // Replaces the list the clone's constructor made, so both objects see the same one; the clone
  // must then be added to it.
  clone.FSettingsFiles = FSettingsFiles;
  FSettingsFiles->push_back(&clone);
  clone.ErrorActions = ErrorActions;
  clone.IgnoreErrorActions = IgnoreErrorActions;
  clone.CopyOption = CopyOption;
  clone.DefaultFileFormat = DefaultFileFormat;
  clone.SaveOptions = SaveOptions;
  clone.VirtualCellMode = VirtualCellMode;
  clone.VirtualCellRead = VirtualCellRead;
  clone.VirtualCellStartReading = VirtualCellStartReading;
  clone.VirtualCellEndReading = VirtualCellEndReading;
  clone.FLightClone = FLightClone;
  clone.FWorkspace = FWorkspace;
  clone.FormulaReferenceStyle = FormulaReferenceStyle;
  clone.IgnoreFormulaText = IgnoreFormulaText;
}

void TExcelFile::CheckRange(int32_t value, int32_t min, int32_t max, TVevParam param) {
  const std::u16string name(VevParamName(param));
  // Tested first because an empty range has no valid value: with min 1 and max 0, value 1 reports
  // an empty list, not a range error.
  if (min > max) TVevMessages::ThrowException(VevErr::ParameterListEmpty, {name, value});
  if (value < min || value > max) TVevMessages::ThrowException(VevErr::ParameterNotInRange, {name, value, min, max});
}

void TExcelFile::CheckRangeObjPath(std::u16string_view objectPath, int32_t value, int32_t min, int32_t max,
                                   TVevParam param) {
  if (!objectPath.empty() && (objectPath[0] == u'\\' || objectPath[0] == u'@' || objectPath[0] == u'|')) return;
  CheckRange(value, min, max, param);
}

int32_t TExcelFile::GetCellVisibleFormat(int32_t sheet, int32_t row, int32_t col) {
  int32_t xf = GetCellFormat(sheet, row, col);
  // Format 0 counts as set; only negatives fall through. Cell -1, row -1 and column 21 give 21.
  if (xf >= 0) return xf;
  xf = GetRowFormat(sheet, row);
  if (xf >= 0) return xf;
  xf = GetColFormat(sheet, col);
  if (xf >= 0) return xf;
  return DefaultFormatId;
}

std::vector<uint8_t> TExcelFile::GetImage(int32_t imageIndex, std::u16string_view objectPath, TXlsImgType& imageType) {
  morvaine::runtime::TMemoryStream output;
  GetImage(imageIndex, objectPath, imageType, output, false);
  const std::span<const uint8_t> bytes = output.Memory();
  // Copies the bytes, since the span points into the local stream.
  return {bytes.begin(), bytes.end()};
}

void TExcelFile::SetComment(int32_t row, int32_t col, std::u16string_view text, std::u16string_view author,
                            const TCommentProperties* properties) {
  TVevFont font;
  font.Name = u"Tahoma";
  // Twentieths of a point: 180 / 20 = 9.
  font.Size20 = 180;
  font.Color = TExcelColor::FromArgb(0);
  const TRTFRun runs[] = {TRTFRun::Create(0, font)};
  // The final true is removeIfEmpty.
  SetComment(row, col, TRichString(std::u16string(text), runs), author, properties, true);
}

void TExcelFile::AbstractCall(std::u16string_view operation) const {
  // The hook may throw its own error; if it returns, the throw below keeps the [[noreturn]]
  // promise that lets callers omit a return value.
  OnAbstractCall(operation);
  throw EAbstractCall(u"The operation TExcelFile." + std::u16string(operation) +
                      u" is not available in this workbook implementation.");
}

} // namespace sarvex
