#pragma once
// A stack of collapsible sections, each with a header (plus or minus box and caption), a
// coloured stripe at the left of its body, and a content area holding one frame and the
// section's subsections. The settings window is built from it.
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QVBoxLayout;

namespace lumivex {

class TSectionPanel;
class TSectionHeader;

class TSectionItem {
public:
    static constexpr int HeaderHeight = 20; // at 96 dpi; taller when the header font needs it
    static constexpr int StripeWidth = 20;
    static constexpr int StripeBarWidth = 5;

    TSectionItem(TSectionPanel& owner, TSectionItem* parent);
    ~TSectionItem();
    TSectionItem(const TSectionItem&) = delete;
    TSectionItem& operator=(const TSectionItem&) = delete;

    TSectionItem& AddItem(const QString& caption, bool showStripe);
    void ClearItems();
    void Delete(int index);
    int ItemCount() const { return int(FChildren.size()); }
    TSectionItem& Item(int index) const { return *FChildren[index]; }
    TSectionItem* Parent() const { return FParent; }

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    QColor HeaderTextColor() const { return FHeaderTextColor; }
    void SetHeaderTextColor(QColor color);
    QColor Color() const { return FColor; }
    void SetColor(QColor color);
    bool ShowStripe() const { return FShowStripe; }
    void SetShowStripe(bool show);
    QColor StripeColor() const { return FStripeColor; }

    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool expanded);
    void Expand() { SetExpanded(true); }
    void Collapse() { SetExpanded(false); }
    // A hidden section shows its header only, without the box, and cannot be toggled.
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);

    // The height the section takes: the header, and when expanded the content and subsections.
    int HeightRule() const;

    QWidget* Outer() const { return FOuter; }
    TSectionHeader* Header() const { return FHeader; }
    QWidget* Content() const { return FContent; }

private:
    friend class TSectionPanel;
    void CreateControls();
    void ApplyState();

    TSectionPanel& FOwner;
    TSectionItem* FParent;
    std::vector<std::unique_ptr<TSectionItem>> FChildren;
    QString FCaption;
    QColor FHeaderTextColor = Qt::black;
    QColor FColor = Qt::white;
    QColor FStripeColor;
    bool FShowStripe = false;
    bool FVisible = true;
    bool FExpanded = false;
    QWidget* FOuter = nullptr;
    TSectionHeader* FHeader = nullptr;
    QWidget* FBody = nullptr;
    QWidget* FStripe = nullptr;
    QWidget* FContent = nullptr;
    QVBoxLayout* FContentLayout = nullptr;
};

class TSectionPanel : public QWidget {
public:
    explicit TSectionPanel(QWidget* parent = nullptr);
    ~TSectionPanel() override;

    TSectionItem& AddSection(const QString& caption, bool showStripe);
    // Puts frame at the top of the section's content, above its subsections.
    void PutFrame(TSectionItem& section, QWidget* frame, bool expand);
    void ClearSections();
    void ExpandAll();
    TSectionItem& Root() { return *FRoot; }
    int SectionCount() const { return FRoot->ItemCount(); }
    TSectionItem& Section(int index) const { return FRoot->Item(index); }

    QFont HeaderFont() const { return FHeaderFont; }
    void SetHeaderFont(const QFont& font);
    bool FlatHeaders() const { return FFlatHeaders; }
    void SetFlatHeaders(bool flat);
    QColor Color() const { return FColor; }
    void SetColor(QColor color);
    // The stripe colour of a new section, as picked against the panel colour (exposed for tests).
    static QColor PickStripeColor(QColor reference, int r, int g, int b);

private:
    friend class TSectionItem;
    QVBoxLayout* FLayout;
    std::unique_ptr<TSectionItem> FRoot;
    QFont FHeaderFont;
    bool FFlatHeaders = false;
    QColor FColor = Qt::white;
};

// The header of a section: draws the box and the caption; a left click toggles the section.
class TSectionHeader : public QWidget {
public:
    TSectionHeader(TSectionItem& item, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void Refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TSectionItem& FItem;
};

} // namespace lumivex
