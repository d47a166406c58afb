/*
 * Builds the about dialog entirely in its constructor: icon and version text at the top, a
 * scrollable read-only notice below them and a Close button.
 */
#include "windows/main/about_dialog.h"

#include "util/app_config.h"
#include "util/version_info.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace lumivex {

TAboutDialog::TAboutDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Lumivex"));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    header->addWidget(icon, 0, Qt::AlignTop);
    // One arg call fills all the places, so a percent sign inside a value is not taken for another
    // place; %4 serves as both link and label. The two Qt versions can differ, since the second is
    // asked of the library at run time.
    auto* text = new QLabel(
        QStringLiteral("<h2>Lumivex 2017</h2>"
                       "<p>Version %1, built with Qt %2 (running on Qt %3)</p>"
                       "<p>Watches an LCD for image persistence and relaxes the panel while you are away.</p>"
                       "<p><a href=\"%4\">%4</a></p>")
            .arg(ProgramVersion.ToString(), QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()),
                 QString::fromLatin1(config::WebSite).toHtmlEscaped()));
    text->setTextFormat(Qt::RichText);
    // Without this, a click on the link would only emit a signal.
    text->setOpenExternalLinks(true);
    text->setWordWrap(true);
    header->addWidget(text, 1);
    layout->addLayout(header);
    auto* notice = new QPlainTextEdit(QString::fromUtf8(config::Notice));
    notice->setReadOnly(true);
    // The file has its own line breaks.
    notice->setLineWrapMode(QPlainTextEdit::NoWrap);
    notice->setMinimumSize(notice->fontMetrics().horizontalAdvance(QLatin1Char('m')) * 62, 240);
    layout->addWidget(notice, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close has the reject role, so the box emits rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace lumivex
