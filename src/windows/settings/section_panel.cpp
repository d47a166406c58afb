/*
 * Stacks sections that fold open and shut and can hold further sections. The tree hangs from a
 * root item that has no widgets of its own, so top-level sections sit in the panel's layout and
 * deeper ones in their parent's content area. A section's outer widget holds a header and a body,
 * and the body holds a stripe beside the content. Header clicks and keys change the item's flags,
 * and ApplyState turns those flags into what is shown. Items own their subsections and widgets, so
 * deleting an item removes everything below it.
 */
#include "windows/settings/section_panel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <cmath>

namespace lumivex {

namespace {

// The glyph box covers x 5 to 13, clear of the caption at 20. Its odd size gives it a middle pixel
// at offset 4, where the strokes cross.
constexpr int GlyphSize = 9;
constexpr int GlyphLeft = 5;
constexpr int CaptionLeft = 20;
// One step of the colour grid in PickStripeColor, whose channels are multiples of 51.
constexpr double MinimumStripeDistance = 51;

// The stripe at the left of a section's body: a bar of the section's stripe colour.
class TStripe : public QWidget {
public:
    TStripe(const TSectionItem& item, QWidget* parent) : QWidget(parent), FItem(item)
    {
        setFixedWidth(TSectionItem::StripeWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Nothing is painted without a stripe, but the widget keeps its width, so the content does
        // not shift.
        if (!FItem.ShowStripe())
            return;
        QPainter painter(this);
        painter.fillRect(0, 0, TSectionItem::StripeBarWidth, height(), FItem.StripeColor());
    }

private:
    // The reference stays valid because the item's destructor deletes the widget tree this stripe
    // belongs to.
    const TSectionItem& FItem;
};

void Fill(QWidget* widget, QColor color)
{
    // Without this flag a plain child widget would not paint its own Window colour.
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
}

} // namespace

// --- TSectionItem

TSectionItem::TSectionItem(TSectionPanel& owner, TSectionItem* parent) : FOwner(owner), FParent(parent) {}

TSectionItem::~TSectionItem()
{
    // The children go first: their outer widgets lie inside this one's, so deleting FOuter earlier
    // would free those widgets and the children would then delete them again.
    FChildren.clear();
    delete FOuter;
}

TSectionItem& TSectionItem::AddItem(const QString& caption, bool showStripe)
{
    // Items are held by pointer, so the returned reference survives later additions; it ends when
    // the item is deleted or the list cleared.
    FChildren.push_back(std::make_unique<TSectionItem>(FOwner, this));
    TSectionItem& child = *FChildren.back();
    child.FCaption = caption;
    child.FShowStripe = showStripe;
    child.FColor = FColor;
    child.CreateControls();
    return child;
}

void TSectionItem::ClearItems()
{
    while (!FChildren.empty())
        Delete(0);
}

void TSectionItem::Delete(int index)
{
    if (index < 0 || index >= int(FChildren.size()))
        return;
    // Erasing destroys the item with its subsections, its widgets and the frames put into it, so
    // references to them end here.
    FChildren.erase(FChildren.begin() + index);
}

void TSectionItem::CreateControls()
{
    // The root never gets controls and so has no content widget; its children use the panel itself
    // as host.
    QWidget* host = FParent && FParent->FContent ? FParent->FContent : static_cast<QWidget*>(&FOwner);
    FOuter = new QWidget(host);
    Fill(FOuter, FColor);
    auto* outer = new QVBoxLayout(FOuter);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    FHeader = new TSectionHeader(*this, FOuter);
    FHeader->setFont(FOwner.FHeaderFont);
    outer->addWidget(FHeader);
    FBody = new QWidget(FOuter);
    auto* body = new QHBoxLayout(FBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    FStripe = new TStripe(*this, FBody);
    body->addWidget(FStripe);
    FContent = new QWidget(FBody);
    FContentLayout = new QVBoxLayout(FContent);
    FContentLayout->setContentsMargins(0, 0, 0, 0);
    FContentLayout->setSpacing(0);
    body->addWidget(FContent, 1);
    outer->addWidget(FBody);

    // Below every existing sibling.
    if (FParent && FParent->FContentLayout)
        FParent->FContentLayout->addWidget(FOuter);
    else
        FOwner.FLayout->insertWidget(FOwner.FLayout->count() - 1, FOuter);

    // bounded(5) gives 0 to 4, the steps PickStripeColor expects. The choice is random, so a
    // section's stripe can differ from one run to the next.
    auto* random = QRandomGenerator::global();
    FStripeColor = TSectionPanel::PickStripeColor(FOwner.FColor, int(random->bounded(5)), int(random->bounded(5)),
                                                  int(random->bounded(5)));
    ApplyState();
    // A child widget created after its parent is already on screen stays hidden until it is shown.
    FOuter->show();
}

void TSectionItem::SetCaption(const QString& caption)
{
    FCaption = caption;
    if (FHeader)
        FHeader->Refresh();
}

void TSectionItem::SetHeaderTextColor(QColor color)
{
    FHeaderTextColor = color;
    if (FHeader)
        FHeader->Refresh();
}

void TSectionItem::SetColor(QColor color)
{
    // Existing subsections keep their colour; those added later copy this one in AddItem.
    FColor = color;
    if (FOuter)
        Fill(FOuter, color);
    if (FHeader)
        FHeader->Refresh();
}

void TSectionItem::SetShowStripe(bool show)
{
    FShowStripe = show;
    if (FStripe)
        FStripe->update();
}

void TSectionItem::SetExpanded(bool expanded)
{
    if (FExpanded == expanded)
        return;
    FExpanded = expanded;
    ApplyState();
}

void TSectionItem::SetVisible(bool visible)
{
    if (FVisible == visible)
        return;
    FVisible = visible;
    ApplyState();
}

// An item that is not visible loses its body but keeps its header, disabled and out of the tab
// order. FExpanded is left alone, so the body returns as it was when the item is visible again.
void TSectionItem::ApplyState()
{
    if (!FOuter)
        return;
    // The body holds the frame and the subsections: shown when expanded and visible.
    FBody->setVisible(FExpanded && FVisible);
    FHeader->setEnabled(FVisible);
    FHeader->setCursor(FVisible ? Qt::PointingHandCursor : Qt::ArrowCursor);
    FHeader->setFocusPolicy(FVisible ? Qt::TabFocus : Qt::NoFocus);
    FHeader->Refresh();
}

// Adds up size hints instead of reading the actual geometry. With headers of 20, an open section
// holding a frame of 100 and one folded subsection gives 20 + 100 + 20 = 140.
int TSectionItem::HeightRule() const
{
    const int header = FHeader ? FHeader->sizeHint().height() : HeaderHeight;
    if (!FExpanded || !FVisible)
        return header;
    int height = header;
    if (FContent) {
        for (QObject* child : FContent->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            // isHidden() reports only a widget hidden in its own right; isVisible() would also be
            // false while a window around it is not shown.
            if (!widget || widget->isHidden())
                continue;
            bool isSection = false;
            // Subsections' outer widgets are children of the content too. They are skipped here
            // because their own HeightRule is added below, and they would otherwise count twice.
            for (const auto& item : FChildren)
                isSection = isSection || item->FOuter == widget;
            if (!isSection)
                height += widget->sizeHint().height();
        }
    }
    for (const auto& item : FChildren)
        height += item->HeightRule();
    return height;
}

// --- TSectionHeader

TSectionHeader::TSectionHeader(TSectionItem& item, QWidget* parent) : QWidget(parent), FItem(item)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(item.Caption());
}

QSize TSectionHeader::sizeHint() const
{
    return QSize(CaptionLeft + fontMetrics().horizontalAdvance(FItem.Caption()) + 8,
                 std::max(TSectionItem::HeaderHeight, fontMetrics().height() + 4));
}

void TSectionHeader::Refresh()
{
    setAccessibleName(FItem.Caption());
    // The size hint depends on the caption, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void TSectionHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), FItem.Color());
    if (isEnabled()) {
        const int y = (height() - GlyphSize) / 2;
        painter.setPen(QColor(128, 128, 128));
        painter.setBrush(Qt::white);
        // An outline drawn with a one-pixel pen covers one pixel more than the size given, so 8
        // paints the full 9. The focus frame below is reduced by 1 for the same reason.
        painter.drawRect(GlyphLeft, y, GlyphSize - 1, GlyphSize - 1);
        painter.setPen(Qt::black);
        painter.drawLine(GlyphLeft + 2, y + 4, GlyphLeft + 6, y + 4);
        // The horizontal stroke alone is a minus; the vertical one turns it into a plus for a
        // folded section.
        if (!FItem.Expanded())
            painter.drawLine(GlyphLeft + 4, y + 2, GlyphLeft + 4, y + 6);
    }
    QColor text = FItem.HeaderTextColor();
    if (!isEnabled())
        text.setAlpha(110);
    painter.setPen(text);
    painter.setFont(font());
    painter.drawText(QRect(CaptionLeft, 0, width() - CaptionLeft, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     FItem.Caption());
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TSectionHeader::mouseReleaseEvent(QMouseEvent* event)
{
    // The release has to fall inside the header, so dragging off it before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && FItem.Visible() && rect().contains(event->position().toPoint()))
        FItem.SetExpanded(!FItem.Expanded());
}

void TSectionHeader::keyPressEvent(QKeyEvent* event)
{
    // Space or Enter toggle a focused header, as a click does.
    if (FItem.Visible() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        FItem.SetExpanded(!FItem.Expanded());
        return;
    }
    // The base class ignores other keys, which lets them travel on to the parent widget.
    QWidget::keyPressEvent(event);
}

// --- TSectionPanel

TSectionPanel::TSectionPanel(QWidget* parent)
    : QWidget(parent), FLayout(new QVBoxLayout(this)), FRoot(std::make_unique<TSectionItem>(*this, nullptr))
{
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    // The stretch has to stay last: CreateControls inserts top-level sections at count - 1, just
    // above it, which keeps them together at the top.
    FLayout->addStretch(1);
    FHeaderFont = font();
    FHeaderFont.setBold(true);
    Fill(this, FColor);
}

// The sections must be gone before QWidget's destructor deletes the child widgets, because each
// item deletes its own outer widget.
TSectionPanel::~TSectionPanel() { FRoot.reset(); }

TSectionItem& TSectionPanel::AddSection(const QString& caption, bool showStripe)
{
    TSectionItem& section = FRoot->AddItem(caption, showStripe);
    // The root's colour is set only in SetColor, so a new section takes the panel's colour
    // directly.
    section.SetColor(FColor);
    return section;
}

void TSectionPanel::PutFrame(TSectionItem& section, QWidget* frame, bool expand)
{
    // The content widget now owns the frame and deletes it with the section. Index 0 puts it above
    // any subsections, and show() is needed because setParent() hides a widget.
    frame->setParent(section.FContent);
    section.FContentLayout->insertWidget(0, frame);
    frame->show();
    if (expand)
        section.Expand();
}

void TSectionPanel::ClearSections() { FRoot->ClearItems(); }

void TSectionPanel::ExpandAll()
{
    // A std::function is used because the lambda has to call itself to reach the deeper levels.
    std::function<void(TSectionItem&)> expand = [&](TSectionItem& item) {
        for (int i = 0; i < item.ItemCount(); ++i) {
            item.Item(i).Expand();
            expand(item.Item(i));
        }
    };
    expand(*FRoot);
}

void TSectionPanel::SetHeaderFont(const QFont& font)
{
    // Kept as well as applied, because CreateControls gives this font to sections added later.
    FHeaderFont = font;
    std::function<void(TSectionItem&)> apply = [&](TSectionItem& item) {
        for (int i = 0; i < item.ItemCount(); ++i) {
            if (item.Item(i).Header())
                item.Item(i).Header()->setFont(font);
            apply(item.Item(i));
        }
    };
    apply(*FRoot);
}

void TSectionPanel::SetFlatHeaders(bool flat)
{
    FFlatHeaders = flat;
    update();
}

void TSectionPanel::SetColor(QColor color)
{
    FColor = color;
    // Existing sections keep their colours; the panel's colour also serves as the reference for
    // the stripes of new ones.
    FRoot->FColor = color;
    Fill(this, color);
}

QColor TSectionPanel::PickStripeColor(QColor reference, int r, int g, int b)
{
    // Steps 0 to 4 become 51 to 255. Against a reference of 240, 240, 240, steps 4, 4, 4 give
    // white at a distance of about 26, below 51, so the inverse, black, is used.
    QColor picked((r + 1) * 51, (g + 1) * 51, (b + 1) * 51);
    const double distance = std::sqrt(std::pow(picked.red() - reference.red(), 2) +
                                      std::pow(picked.green() - reference.green(), 2) +
                                      std::pow(picked.blue() - reference.blue(), 2));
    if (distance < MinimumStripeDistance)
        picked = QColor(255 - picked.red(), 255 - picked.green(), 255 - picked.blue());
    return picked;
}

} // namespace lumivex
