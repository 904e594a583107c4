// Passwords of the workbook and the active sheet, and what the active sheet's window shows: the
// selection, the scroll position, frozen panes and a split. The API is 1-based, the model 0-based.
#include <algorithm>
#include <memory>
#include <string>

#include "sarvex/api/XlsFile.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/records/PasswordHash.h"
#include "sarvex/records/Window.h"
#include "sarvex/records/Window2Record.h"
#include "sarvex/workbook/FileEncryption.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

// The largest split position a window record holds.
constexpr int32_t MaxSplitPosition = 0xFFFF;
// The longest user name a write reservation takes: its record must fit a BIFF8 record.
constexpr int32_t MaxReservingUserLength = 255;

// Raises the password-length error before anything changes; the hash is computed again where the
// password is stored.
void CheckPassword(std::u16string_view password) {
  if (!password.empty()) TPasswordHash::CalcHash(password);
}

// The sheet's window with its WINDOW2 record, made when a copied sheet has none, so that a
// setting is stored rather than dropped.
TWindow& EnsuredWindow(TSheet& sheet) {
  if (!sheet.Window) sheet.Window = std::make_unique<TWindow>();
  if (!sheet.Window->Window2) sheet.Window->EnsureRequiredRecords(static_cast<int32_t>(sheet.Get_SheetType()));
  return *sheet.Window;
}

void CheckSplitPosition(int32_t value, const char16_t* name) {
  if (value < 0 || value > MaxSplitPosition)
    TVevMessages::ThrowException(VevErr::ParameterNotInRange, {std::u16string(name), value, 0, MaxSplitPosition});
}

} // namespace

// ---- Passwords ---------------------------------------------------------------------------------

void TXlsFile::SetModifyPassword(std::u16string_view password, bool recommendReadOnly,
                                 std::u16string_view reservingUser) {
  CheckFileOpen();
  CheckPassword(password);
  if (reservingUser.size() > static_cast<size_t>(MaxReservingUserLength))
    TVevMessages::ThrowException(VevErr::ParameterNotInRange, {std::u16string(u"reservingUser.Length"),
                                                               static_cast<int32_t>(reservingUser.size()), 0,
                                                               MaxReservingUserLength});
  TFileEncryption& records = *Globals().FileEncryption;
  if (password.empty()) {
    records.SetWriteProt(nullptr);
    records.SetFileSharing(nullptr);
    return;
  }
  auto sharing = std::make_unique<TFileSharingRecord>(recommendReadOnly, password, reservingUser, false);
  records.SetWriteProt(std::make_unique<TWriteProtRecord>());
  records.SetFileSharing(std::move(sharing));
}

void TXlsFile::SetWorkbookProtection(std::u16string_view password, const TWorkbookProtectionOptions& options) {
  CheckFileOpen();
  CheckPassword(password);
  Globals().WorkbookProtection->SetWorkbookPassword(password);
  Set_WorkbookProtectionOptions(options);
}

void TXlsFile::SetSharedWorkbookProtection(std::u16string_view password,
                                           const TSharedWorkbookProtectionOptions& options) {
  CheckFileOpen();
  CheckPassword(password);
  Globals().WorkbookProtection->SetSharedWorkbookPassword(password);
  Set_SharedWorkbookProtectionOptions(options);
}

void TXlsFile::SetSheetProtection(std::u16string_view password, const TSheetProtectionOptions& options) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckPassword(password);
  if (!sheet.Protection) sheet.Protection = std::make_unique<TSheetProtection>();
  sheet.Protection->SetPassword(password);
  Set_SheetProtectionOptions(options);
}

// ---- Selection ---------------------------------------------------------------------------------

void TXlsFile::SelectCells(std::span<const TXlsCellRange> ranges) {
  TSheet& sheet = Sheet(FActiveSheet);
  std::vector<TXlsCellRange> stored;
  stored.reserve(std::max<size_t>(ranges.size(), 1));
  for (const TXlsCellRange& range : ranges) {
    if (range.IsNull()) TVevMessages::ThrowException(VevErr{28}, {std::u16string()});
    CheckRowAndCol(range.Top, range.Left);
    CheckRowAndCol(range.Bottom, range.Right);
    // Corners in order: a selection record holds first and last row and column.
    stored.emplace_back(std::min(range.Top, range.Bottom) - 1, std::min(range.Left, range.Right) - 1,
                        std::max(range.Top, range.Bottom) - 1, std::max(range.Left, range.Right) - 1);
  }
  if (stored.empty()) stored.emplace_back(0, 0, 0, 0);
  TWindow& window = EnsuredWindow(sheet);
  window.Selection->Select(sheet.GetActivePaneForSelection(), stored, -1, -1, 0);
}

std::vector<TXlsCellRange> TXlsFile::GetSelectedCells() {
  const TSheet& sheet = Sheet(FActiveSheet);
  std::vector<TXlsCellRange> ranges;
  if (sheet.Window && sheet.Window->Selection)
    ranges = sheet.Window->Selection->GetSelection(sheet.GetActivePaneForSelection());
  for (TXlsCellRange& range : ranges) range = TXlsCellRange(range.Top + 1, range.Left + 1, range.Bottom + 1, range.Right + 1);
  if (ranges.empty()) ranges.emplace_back(1, 1, 1, 1);
  return ranges;
}

// ---- Scrolling, frozen panes and split ----------------------------------------------------------

// The pane that scrolls is the one that holds the selection: the top-left one unless the window
// is frozen.
void TXlsFile::ScrollWindow(int32_t row, int32_t col) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(row, col);
  EnsuredWindow(sheet);
  sheet.ScrollWindow(sheet.GetActivePaneForSelection(), row - 1, col - 1);
}

TCellAddress TXlsFile::GetWindowScroll() {
  const TSheet& sheet = Sheet(FActiveSheet);
  if (!sheet.Window) return TCellAddress(1, 1);
  const auto [row, col] = sheet.GetWindowScroll(sheet.GetActivePaneForSelection());
  return TCellAddress(row + 1, col + 1);
}

void TXlsFile::FreezePanes(const TCellAddress& topLeftCell) {
  TSheet& sheet = Sheet(FActiveSheet);
  if (topLeftCell.HasValue()) CheckRowAndCol(topLeftCell.Row(), topLeftCell.Col());
  EnsuredWindow(sheet);
  if (topLeftCell.IsNull())
    sheet.FreezePanes(0, 0);
  else
    sheet.FreezePanes(topLeftCell.Row() - 1, topLeftCell.Col() - 1);
}

TCellAddress TXlsFile::GetFrozenPanes() {
  const TSheet& sheet = Sheet(FActiveSheet);
  if (!sheet.Window) return TCellAddress(1, 1);
  const auto [rows, cols] = sheet.GetFrozenPanes();
  return TCellAddress(rows + 1, cols + 1);
}

void TXlsFile::SplitWindow(int32_t xOffset, int32_t yOffset) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckSplitPosition(xOffset, u"xOffset");
  CheckSplitPosition(yOffset, u"yOffset");
  EnsuredWindow(sheet);
  sheet.SplitWindow(xOffset, yOffset);
}

TCellAddress TXlsFile::GetSplitWindow() {
  const TSheet& sheet = Sheet(FActiveSheet);
  if (!sheet.Window) return TCellAddress(0, 0);
  const auto [y, x] = sheet.GetSplitWindow();
  return TCellAddress(y, x);
}

} // namespace sarvex
