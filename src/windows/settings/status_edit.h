#pragma once
// A read-only box that shows a choice: in the window colour when it is the current one,
// yellow when it differs (a choice not yet applied).
#include <QLineEdit>

namespace lumivex {

class TStatusEdit : public QLineEdit {
public:
    explicit TStatusEdit(QWidget* parent = nullptr);
    void SetHighlighted(bool highlighted);
    bool Highlighted() const { return FHighlighted; }

private:
    bool FHighlighted = false;
};

} // namespace lumivex
