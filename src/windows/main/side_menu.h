#pragma once
// The main window's side menu: a column of command buttons that opens to show their captions
// and closes to a compact column of icons. Each button's tooltip is its caption.
#include <QIcon>
#include <QList>
#include <QWidget>

#include <functional>

class QPropertyAnimation;
class QPushButton;
class QVBoxLayout;

namespace lumivex {

class TSideMenu : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int menuWidth READ MenuWidth WRITE SetMenuWidth)
public:
    explicit TSideMenu(QWidget* parent = nullptr);

    QPushButton* AddButton(const QIcon& icon, const QString& caption, std::function<void()> action);
    void AddSeparator();
    QPushButton* Button(int index) const { return FButtons.value(index); }
    int ButtonCount() const { return int(FButtons.size()); }
    void SetCaption(QPushButton* button, const QString& caption);
    QString Caption(int index) const;

    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool expanded, bool animate);
    // Widths: open shows the widest caption, compact the icons only.
    int OpenWidth() const;
    int CompactWidth() const;
    int MenuWidth() const { return width(); }
    void SetMenuWidth(int width);
    bool Animating() const;

    // The toggle button was pressed: the menu is about to open (true) or close.
    std::function<void(bool expanded)> OnToggled;
    // The menu's width changed (every step of an animation).
    std::function<void(int width)> OnWidthChanged;

private:
    void ShowCaptions(bool show);

    QVBoxLayout* FLayout;
    QPushButton* FToggle;
    QList<QPushButton*> FButtons;
    QList<QString> FCaptions;
    QPropertyAnimation* FAnimation;
    bool FExpanded = true;
};

} // namespace lumivex
