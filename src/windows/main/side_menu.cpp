/*
 * Lays out command buttons in a column below a toggle and moves the column between two widths, one
 * with captions and one with icons only. A click on the toggle leads to SetExpanded, which
 * animates the menuWidth property; each step lands in SetMenuWidth and is passed on through
 * OnWidthChanged. The captions are kept in FCaptions, parallel to FButtons, because the buttons'
 * own texts are emptied while the menu is closed. Adding a button or changing a caption does not
 * set the menu's width, so SetExpanded has to be called afterwards to fit it.
 */
#include "windows/main/side_menu.h"

#include "windows/main/carbon_icons.h"

#include <QFrame>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace lumivex {

namespace {

constexpr int AnimationMilliseconds = 160;
constexpr int ButtonPadding = 10; // left of the icon, and right of the caption

const char* const ButtonStyle =
    "QPushButton { text-align: left; border: none; border-radius: 4px; padding: 7px %1px; color: #dcdcdc; }"
    "QPushButton:hover { background: #3c3c40; }"
    "QPushButton:pressed { background: #007acc; color: white; }"
    "QPushButton:disabled { color: #707070; }";

} // namespace

TSideMenu::TSideMenu(QWidget* parent)
    : QWidget(parent), FLayout(new QVBoxLayout(this)), FToggle(new QPushButton(this)),
      FAnimation(new QPropertyAnimation(this, "menuWidth", this))
{
    // The name limits the background rule below to the menu itself, and a QWidget subclass paints
    // a style sheet's background only with the attribute set.
    setObjectName(QStringLiteral("SideMenu"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#SideMenu { background: #1e1e20; }") + QString::fromLatin1(ButtonStyle).arg(ButtonPadding));
    FLayout->setContentsMargins(4, 4, 4, 8);
    FLayout->setSpacing(1);
    FToggle->setIcon(CarbonIcon(ciMenu));
    FToggle->setIconSize(QSize(20, 20));
    FToggle->setToolTip(QStringLiteral("Show or hide the captions"));
    FToggle->setAccessibleName(QStringLiteral("Menu"));
    FLayout->addWidget(FToggle);
    FLayout->addSpacing(6);
    FLayout->addStretch(1);
    connect(FToggle, &QPushButton::clicked, this, [this] {
        // Told first, so that the window measures itself before the menu starts to move.
        const bool expanded = !FExpanded;
        if (OnToggled)
            OnToggled(expanded);
        SetExpanded(expanded, true);
    });
    FAnimation->setDuration(AnimationMilliseconds);
    FAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // Also emitted after opening, when the captions must stay. Stopping an animation does not emit
    // it, so a closing that is reversed midway does not blank them.
    connect(FAnimation, &QPropertyAnimation::finished, this, [this] {
        if (!FExpanded)
            ShowCaptions(false);
    });
}

QPushButton* TSideMenu::AddButton(const QIcon& icon, const QString& caption, std::function<void()> action)
{
    auto* button = new QPushButton(icon, caption, this);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(caption);
    button->setAccessibleName(caption);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    // Above the stretch that keeps the buttons at the top.
    FLayout->insertWidget(FLayout->count() - 1, button);
    FButtons.append(button);
    FCaptions.append(caption);
    if (!FExpanded)
        button->setText(QString());
    return button;
}

void TSideMenu::AddSeparator()
{
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #3a3a3e;"));
    FLayout->insertWidget(FLayout->count() - 1, line);
}

void TSideMenu::SetCaption(QPushButton* button, const QString& caption)
{
    const int index = int(FButtons.indexOf(button));
    if (index < 0)
        return;
    FCaptions[index] = caption;
    button->setToolTip(caption);
    button->setAccessibleName(caption);
    // During a closing animation FExpanded is already false while the captions still show, so the
    // text itself is tested too. A closed menu only stores the new caption.
    if (FExpanded || button->text().size() > 0)
        button->setText(caption);
}

QString TSideMenu::Caption(int index) const { return FCaptions.value(index); }

int TSideMenu::OpenWidth() const
{
    // Measures the stored captions, so the result also holds while the buttons' texts are empty. A
    // widest caption of 100 pixels gives 20 + 100 + 34 = 154, and the side margins of 4 each make
    // it 162.
    const QMargins margins = FLayout->contentsMargins();
    int widest = 0;
    const QFontMetrics metrics(font());
    for (int i = 0; i < FButtons.size(); ++i) {
        const int iconWidth = FButtons[i]->iconSize().width();
        widest = std::max(widest, iconWidth + metrics.horizontalAdvance(FCaptions[i]) + 3 * ButtonPadding + 4);
    }
    return std::max(widest, CompactWidth()) + margins.left() + margins.right();
}

int TSideMenu::CompactWidth() const
{
    const QMargins margins = FLayout->contentsMargins();
    return FToggle->iconSize().width() + 2 * ButtonPadding + margins.left() + margins.right();
}

void TSideMenu::SetMenuWidth(int width)
{
    setFixedWidth(width);
    if (OnWidthChanged)
        OnWidthChanged(width);
}

bool TSideMenu::Animating() const { return FAnimation->state() == QAbstractAnimation::Running; }

void TSideMenu::SetExpanded(bool expanded, bool animate)
{
    FExpanded = expanded;
    // Stopped first, or a running animation would go on to overwrite the width set below.
    FAnimation->stop();
    const int target = expanded ? OpenWidth() : CompactWidth();
    if (expanded)
        ShowCaptions(true);
    if (!animate) {
        ShowCaptions(expanded);
        SetMenuWidth(target);
        return;
    }
    // Starting from the present width lets a toggle in mid-animation turn round without a jump.
    FAnimation->setStartValue(width());
    FAnimation->setEndValue(target);
    FAnimation->start();
}

void TSideMenu::ShowCaptions(bool show)
{
    for (int i = 0; i < FButtons.size(); ++i)
        FButtons[i]->setText(show ? FCaptions[i] : QString());
}

} // namespace lumivex
