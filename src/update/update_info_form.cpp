/*
 * Builds and runs the dialog that offers an update. ShowUpdateInfo checks the data, runs
 * TUpdateInfoForm and, after a Yes, passes an address to OpenUrl. The form's constructor writes
 * its text in coloured pieces through one cursor, and each piece goes through ExpandEscapes, so
 * the fixed wording and the description may both carry backslash escapes.
 */
#include "update/update_info_form.h"

#include "update/url_tools.h"
#include "util/day_number.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace lumivex {

QString ExpandEscapes(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash at the very end has no character after it to decide its meaning, so it is
        // copied like any other character.
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[i + 1];
        if (next == QLatin1Char('n')) {
            out += QStringLiteral("\r\n");
            ++i;
        } else if (next == QLatin1Char('t')) {
            out += QLatin1Char('\t');
            ++i;
        } else if (next == QLatin1Char('\\')) {
            // The first backslash drops; the ones after it are copied.
            ++i;
            // A run of backslashes loses exactly one: three of them before an n give two and a
            // plain letter n, not a line break.
            while (i < text.size() && text[i] == QLatin1Char('\\'))
                out += text[i++];
            // The loop's own ++i follows, so i goes back to the last backslash of the run;
            // otherwise the character after the run would be lost.
            --i;
        } else {
            out += c;
        }
    }
    return out;
}

TUpdateInfoForm::TUpdateInfoForm(double releaseDate, const TVersionInfo& offered, const TVersionInfo& current,
                                 const QString& description, QWidget* parent)
    : QDialog(parent), FText(new QTextEdit(this))
{
    setWindowTitle(QStringLiteral("Update Information"));
    const QFontMetrics metrics(font());
    // 400 x 300 at 96 dpi in the original; a little wider here so the first line fits at any font.
    resize(metrics.averageCharWidth() * 78, metrics.height() * 19);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 5);
    FText->setReadOnly(true);
    FText->setLineWrapMode(QTextEdit::NoWrap);
    // The text takes no focus by click or Tab, which leaves the keyboard to the buttons.
    FText->setFocusPolicy(Qt::NoFocus);
    FText->viewport()->setCursor(Qt::ArrowCursor);
    layout->addWidget(FText, 1);
    auto* question = new QLabel(QStringLiteral("Download this version from our website?"), this);
    question->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    question->setMinimumHeight(25);
    layout->addWidget(question);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* yes = buttons->addButton(QDialogButtonBox::Yes);
    buttons->addButton(QDialogButtonBox::No);
    yes->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The pieces, each expanded, with its colour and weight; the text keeps the dark theme's
    // background, so "black" is the theme's text colour.
    const QColor normal = palette().color(QPalette::Text);
    const QColor highlight(0xE0, 0x30, 0x30);
    QTextCursor cursor(FText->document());
    auto piece = [&](const QString& text, const QColor& color, bool bold) {
        QTextCharFormat format;
        format.setForeground(color);
        format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        // ExpandEscapes yields CR LF; it is reduced to the single LF that QTextCursor turns into a
        // new block.
        cursor.insertText(ExpandEscapes(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), format);
    };
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // A block started by a line break takes over the format of the block before it, so this
    // centring holds until the description sets its own.
    cursor.setBlockFormat(centred);
    piece(QStringLiteral("New version from "), normal, false);
    piece(QLocale().toString(FromDayNumber(releaseDate).date(), QLocale::ShortFormat), highlight, true);
    // The doubled backslash puts a literal backslash and n into the string; piece makes the line
    // break of it.
    piece(QStringLiteral(" is available for download:\\n\\n"), normal, false);
    piece(QStringLiteral("Released version: "), normal, false);
    piece(offered.ToString() + QStringLiteral("\\n"), highlight, true);
    piece(QStringLiteral("Current version: "), normal, false);
    piece(current.ToString() + QStringLiteral("\\n"), normal, true);
    if (!description.isEmpty()) {
        piece(QStringLiteral("\\n*** Description ***\\n"), normal, false);
        QTextBlockFormat indented;
        indented.setAlignment(Qt::AlignLeft);
        indented.setTextIndent(10);
        // The heading ended with a line break, so the cursor is already in a new empty block, and
        // the heading itself stays centred.
        cursor.setBlockFormat(indented);
        piece(description, normal, false);
    }
}

void ShowUpdateInfo(const TUpdateInfo& info, const QString& webSite, QWidget* parent,
                    const std::function<bool(const QString&)>& opener)
{
    // A major version of 0 counts as no version, so an offered 0.9 shows no window.
    if (info.Version.Major == 0 || info.ReleaseDate == 0)
        return;
    TUpdateInfoForm form(info.ReleaseDate, info.Version, ProgramVersion, info.Description, parent);
    // Escape and the window's close button count as No.
    if (form.exec() != QDialog::Accepted)
        return;
    OpenUrl(info.DownloadUrl.isEmpty() ? webSite : info.DownloadUrl, opener);
}

} // namespace lumivex
