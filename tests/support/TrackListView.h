#pragma once
// What the window's track list view shows, read through its model as the view reads it.
#include <QAbstractItemModel>
#include <QBrush>
#include <QColor>
#include <QItemSelectionModel>
#include <QString>
#include <QTreeView>

namespace sw::test {

inline int ListRows(const QTreeView* list) { return list->model()->rowCount(); }

inline QModelIndex ListIndex(const QTreeView* list, int row, int column = 0) {
    return list->model()->index(row, column);
}

inline QString ListText(const QTreeView* list, int row, int column) {
    return ListIndex(list, row, column).data(Qt::DisplayRole).toString();
}

inline bool ListChecked(const QTreeView* list, int row) {
    return ListIndex(list, row).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

inline QString ListToolTip(const QTreeView* list, int row, int column = 0) {
    return ListIndex(list, row, column).data(Qt::ToolTipRole).toString();
}

// The text colour of a cell: the palette's when the model gives none.
inline QColor ListForeground(const QTreeView* list, int row, int column = 0) {
    const QVariant brush = ListIndex(list, row, column).data(Qt::ForegroundRole);
    return brush.isValid() ? brush.value<QBrush>().color() : list->palette().color(QPalette::Text);
}

// Makes row current and selected, as a click does; -1 clears the current row.
inline void ListSelect(QTreeView* list, int row) {
    if (row < 0) {
        list->selectionModel()->setCurrentIndex({}, QItemSelectionModel::Clear);
        return;
    }
    list->selectionModel()->setCurrentIndex(ListIndex(list, row),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace sw::test
