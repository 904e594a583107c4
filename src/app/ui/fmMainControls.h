#pragma once
// The main window's controls: built here, named as the window's handlers refer to them. The
// window wires them to its handlers; nothing here reacts to them.
#include "app/ui/TransactionGridModel.h"

#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMainWindow;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QWidget;

namespace morvaine {

class TRadioGroup;

struct TfmMainControls {
  QLineEdit* edFileName = nullptr;
  QPushButton* btBrowse = nullptr;
  QTabWidget* tcMain = nullptr;
  QPushButton* btSave = nullptr;
  QPushButton* btChangeAmountSign = nullptr;
  QComboBox* cbOFXEncoding = nullptr;
  QComboBox* cbOutputCSVDateFormat = nullptr;
  QCheckBox* ckOpenAfterSave = nullptr;
  TRadioGroup* rgCSVTarget = nullptr;
  QTableView* grTransactions = nullptr;
  TTransactionGridModel* GridModel = nullptr;
  QPlainTextEdit* meSource = nullptr;
  QAction* miBrowse = nullptr;
  QAction* miSave = nullptr;
  QAction* miExcelToIIF = nullptr;
  QAction* miOnlineHelp = nullptr;
  // Never shown.
  QWidget* paOptions = nullptr;
  QComboBox* cbQIFDateFormat = nullptr;
  QComboBox* cbInputDateFormat = nullptr;
  QComboBox* cbEncoding = nullptr;
  QCheckBox* ckProcessAsIs = nullptr;
  QCheckBox* ckSwitchPayeeMemo = nullptr;
  QCheckBox* ckOFXDuplicatePayeeMemo = nullptr;
  QCheckBox* ckDeterministicReferences = nullptr;
  QSpinBox* edYear = nullptr;
  QLineEdit* edINTUBID = nullptr;
  QComboBox* cbCurrency = nullptr;
  QWidget* Scrollbox1 = nullptr;

  // Builds every control of the form, owned by it: the top strip, the two tabs with the grid (whose
  // cells ask cellText for their texts), the output panel and the buttons, the menu and the hidden
  // options column.
  void BuildControls(QMainWindow& form, TTransactionGridModel::TValueFunc cellText);
  // The grid's columns for the captions, in order, with their widths and alignments.
  void AddGridColumns(const std::vector<std::u16string>& columnNames);
  // One row per caption but the first in the hidden options column: the caption and a combo box
  // whose tag is the caption's position.
  void CreateMappingControls(const std::vector<std::u16string>& columnNames);

private:
  void BuildHiddenControls(QMainWindow& form);
};

} // namespace morvaine
