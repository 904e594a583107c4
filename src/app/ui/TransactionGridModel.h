#pragma once
// The review grid's model: it holds no cell data, only the columns and a row count, and asks
// the window for the text of each cell the view paints.
#include <QAbstractTableModel>

#include <functional>
#include <string>
#include <vector>

namespace morvaine {

struct TGridColumn {
  std::u16string Caption;
  int Width = 0; // pixels
  bool RightAligned = false;
};

class TTransactionGridModel : public QAbstractTableModel {
  Q_OBJECT
public:
  using TValueFunc = std::function<std::u16string(int column, int row)>;

  explicit TTransactionGridModel(TValueFunc value, QObject* parent = nullptr);

  void AddColumn(TGridColumn column);
  const std::vector<TGridColumn>& Columns() const { return FColumns; }
  int RowCount() const { return FRowCount; }
  void SetRowCount(int count);
  // Lays the content out anew: every visible cell asks for its text again.
  void Refresh();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  TValueFunc FValue;
  std::vector<TGridColumn> FColumns;
  int FRowCount = 0;
};

} // namespace morvaine
