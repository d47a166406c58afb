#pragma once
// Qt's own file dialog opens too narrow for its columns (sizes come out as "802...KiB"): it is
// given room for the name, size, type and date columns.
#include <QFileDialog>

namespace lumivex {

inline void GiveFileDialogRoom(QFileDialog& dialog)
{
    const int line = dialog.fontMetrics().height();
    dialog.resize(dialog.sizeHint().expandedTo(QSize(line * 56, line * 32)));
}

} // namespace lumivex
