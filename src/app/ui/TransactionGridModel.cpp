/*
 * Serves a table view from column descriptions, a row count and a callback that supplies cell text
 * on demand. Only the display role of a cell reaches the callback; alignment comes from the
 * column. No text is cached here, so a change in the data behind the callback has to be announced,
 * by a new row count or a refresh, for the view to ask again.
 */
#include "app/ui/TransactionGridModel.h"

namespace morvaine {

TTransactionGridModel::TTransactionGridModel(TValueFunc value, QObject* parent)
    : QAbstractTableModel(parent), FValue(std::move(value)) {}

void TTransactionGridModel::AddColumn(TGridColumn column) {
  const int at = static_cast<int>(FColumns.size());
  // Both bounds are inclusive, so the same number twice announces one new column at the end.
  beginInsertColumns(QModelIndex(), at, at);
  FColumns.push_back(std::move(column));
  endInsertColumns();
}

void TTransactionGridModel::SetRowCount(int count) {
  // A reset makes views drop their selection and current cell, even when the count stays the same.
  beginResetModel();
  FRowCount = count < 0 ? 0 : count;
  endResetModel();
}

void TTransactionGridModel::Refresh() {
  emit layoutAboutToBeChanged();
  emit layoutChanged();
  // Without rows or columns there is no last cell to name, so the range signal is left out.
  if (FRowCount > 0 && !FColumns.empty())
    emit dataChanged(index(0, 0), index(FRowCount - 1, static_cast<int>(FColumns.size()) - 1));
}

// Cells have no children in a table, so a valid parent has no rows.
int TTransactionGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRowCount; }

int TTransactionGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TTransactionGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= static_cast<int>(FColumns.size())) return {};
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignVCenter) |
                               (FColumns[index.column()].RightAligned ? Qt::AlignRight : Qt::AlignLeft));
  if (role != Qt::DisplayRole) return {};
  return QString::fromStdU16String(FValue(index.column(), index.row()));
}

QVariant TTransactionGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Row headers go to the base class, which numbers the rows from 1.
  if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(FColumns.size()))
    return QAbstractTableModel::headerData(section, orientation, role);
  if (role == Qt::DisplayRole) return QString::fromStdU16String(FColumns[section].Caption);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignVCenter) |
                               (FColumns[section].RightAligned ? Qt::AlignRight : Qt::AlignLeft));
  return {};
}

} // namespace morvaine
