#pragma once
// A list of items under group headers: each header shows its title in the header colour
// followed by a rule across the list. Headers cannot be selected or collapsed.
#include <QStandardItemModel>
#include <QTreeView>

namespace lumivex {

class TGroupedListView : public QTreeView {
public:
    static constexpr int ItemDataRole = Qt::UserRole + 1;

    explicit TGroupedListView(QWidget* parent = nullptr);

    void SetColumns(const QStringList& titles);
    // Returns the group's index.
    int AddGroup(const QString& title);
    int GroupCount() const { return FModel.rowCount(); }
    QString GroupTitle(int group) const;
    // Adds an item under the group: the first column's text, the others', and its data.
    void AddItem(int group, const QStringList& columns, int itemData);
    int ItemCount(int group) const;

    QColor HeaderColor() const { return FHeaderColor; }
    void SetHeaderColor(QColor color);

    // The data of the selected item, or -1.
    int SelectedData() const;
    bool SelectData(int itemData);
    bool IsGroupIndex(const QModelIndex& index) const { return index.isValid() && !index.parent().isValid(); }
    QStandardItemModel& Model() { return FModel; }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStandardItemModel FModel;
    QColor FHeaderColor = QColor(100, 200, 255);
};

} // namespace lumivex
