/*
 * A tree view that looks like a flat list with titled groups. Groups are the model's top-level
 * rows and items are their children, so the row number returned by AddGroup is the handle that
 * AddItem, ItemCount and GroupTitle take. Each item carries an integer, by which SelectedData and
 * SelectData report and set the selection. Group rows are painted here instead of by the base
 * class, and mouse presses on them are swallowed.
 */
#include "windows/settings/grouped_list_view.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

namespace lumivex {

TGroupedListView::TGroupedListView(QWidget* parent) : QTreeView(parent)
{
    setModel(&FModel);
    setRootIsDecorated(false);
    // The user can neither open nor close a group, so the code must expand each one itself.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
}

void TGroupedListView::SetColumns(const QStringList& titles)
{
    // The labels come first because they create the columns; the next call needs section 0 to
    // exist.
    FModel.setHorizontalHeaderLabels(titles);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

int TGroupedListView::AddGroup(const QString& title)
{
    auto* group = new QStandardItem(title);
    group->setFlags(Qt::ItemIsEnabled); // neither selectable nor focusable
    FModel.appendRow(group);
    const int row = FModel.rowCount() - 1;
    setFirstColumnSpanned(row, QModelIndex(), true);
    expand(FModel.index(row, 0));
    return row;
}

QString TGroupedListView::GroupTitle(int group) const { return FModel.item(group) ? FModel.item(group)->text() : QString(); }

void TGroupedListView::AddItem(int group, const QStringList& columns, int itemData)
{
    // An unknown group number gives null, and the item is dropped without a message.
    QStandardItem* parentItem = FModel.item(group);
    if (!parentItem)
        return;
    QList<QStandardItem*> row;
    for (const QString& text : columns) {
        auto* cell = new QStandardItem(text);
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Stored in each cell of the row, so the number can be read whichever column an index
        // points to.
        cell->setData(itemData, ItemDataRole);
        row.append(cell);
    }
    parentItem->appendRow(row);
    expand(FModel.index(group, 0));
}

int TGroupedListView::ItemCount(int group) const { return FModel.item(group) ? FModel.item(group)->rowCount() : 0; }

void TGroupedListView::SetHeaderColor(QColor color)
{
    // An unchanged colour costs no repaint.
    if (color == FHeaderColor)
        return;
    FHeaderColor = color;
    viewport()->update();
}

int TGroupedListView::SelectedData() const
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    // -1 stands for no selection, so an item whose own number is -1 could not be told apart from
    // it.
    if (rows.isEmpty() || IsGroupIndex(rows.front()))
        return -1;
    return rows.front().data(ItemDataRole).toInt();
}

// Searches the groups from top to bottom and takes the first match, so of two items with the same
// number only the upper one can be reached. When nothing matches, the selection stays as it was
// and the result is false.
bool TGroupedListView::SelectData(int itemData)
{
    for (int g = 0; g < FModel.rowCount(); ++g) {
        QStandardItem* group = FModel.item(g);
        for (int r = 0; r < group->rowCount(); ++r) {
            if (group->child(r)->data(ItemDataRole).toInt() != itemData)
                continue;
            const QModelIndex index = FModel.indexFromItem(group->child(r));
            setCurrentIndex(index);
            selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            scrollTo(index);
            return true;
        }
    }
    return false;
}

void TGroupedListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!IsGroupIndex(index)) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // The group's title in the header colour, then a rule to the right end.
    const QRect row = option.rect;
    painter->save();
    painter->fillRect(row, palette().color(QPalette::Base));
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(FHeaderColor);
    // Half the row's height serves as the spacing unit. In a row 20 high d is 10: the title starts
    // 10 from the left, the rule begins 10 after the title and ends 15 before the right edge.
    const int d = row.height() / 2;
    const QString title = index.data().toString();
    const int textWidth = QFontMetrics(font).horizontalAdvance(title);
    painter->drawText(QRect(row.left() + d, row.top(), row.width() - d, row.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    const int from = row.left() + d + textWidth + d;
    const int to = row.right() - 3 * d / 2;
    // A long title or a narrow view can leave no room, and the line would then run backwards
    // through the text.
    if (to > from)
        painter->drawLine(from, row.center().y(), to, row.center().y());
    painter->restore();
}

void TGroupedListView::mousePressEvent(QMouseEvent* event)
{
    // A press on a header would clear the selection (headers cannot be selected): it is dropped.
    if (IsGroupIndex(indexAt(event->position().toPoint()))) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TGroupedListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click arrives here and not in mousePressEvent, so headers need
    // the same guard again.
    if (IsGroupIndex(indexAt(event->position().toPoint()))) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void TGroupedListView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    // The rules reach to the right end of their rows, so a new width moves that end in every
    // visible header; the whole viewport is repainted.
    viewport()->update();
}

} // namespace lumivex
