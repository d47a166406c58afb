/*
 * Shows one measurement field at a time in a modal full-screen window. Render builds FPicture from
 * the current field, the level and the window's size in device pixels; painting copies it and lays
 * the hint on top. A real show starts again at the first field, and each press and release of a
 * key or mouse button leads to NextField, which renders the next field or accepts the dialog after
 * the last; Esc rejects it. FSinceField restarts with each field and sets the hint's opacity,
 * while FFade triggers the repaints.
 */
#include "windows/measure/measure_screen_form.h"

#include "windows/fullscreen/full_screen_form.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumivex {

namespace {

QString FieldName(measure::TMeasureField field)
{
    switch (field) {
    case measure::TMeasureField::mfRed:
        return QStringLiteral("Red");
    case measure::TMeasureField::mfGreen:
        return QStringLiteral("Green");
    case measure::TMeasureField::mfBlue:
        return QStringLiteral("Blue");
    case measure::TMeasureField::mfGrey:
        break;
    }
    return QStringLiteral("Grey");
}

} // namespace

TMeasureScreenForm::TMeasureScreenForm(std::vector<measure::TMeasureField> fields, int level, QWidget* parent)
    : QDialog(parent), FFields(std::move(fields)), FLevel(level)
{
    // FieldShown indexes the list unchecked, so the list must never be empty.
    if (FFields.empty())
        FFields.push_back(measure::TMeasureField::mfGrey);
    setWindowTitle(QStringLiteral("Lumivex"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::BlankCursor);
    // The fade repaints only while the hint is on its way out.
    FFade.setInterval(40);
    connect(&FFade, &QTimer::timeout, this, [this] {
        update();
        if (HintOpacity() <= 0)
            FFade.stop();
    });
}

double TMeasureScreenForm::HintOpacity() const
{
    // Until the first show the clock has not started, and the hint counts as fully visible.
    if (!FSinceField.isValid())
        return 1;
    const qint64 elapsed = FSinceField.elapsed();
    // At 4250 ms this gives 1 - 250 / 1000 = 0.75. Before 4000 ms the value exceeds 1 and from
    // 5000 ms it falls to 0 or below, hence the clamp.
    return std::clamp(1.0 - double(elapsed - HintMilliseconds) / FadeMilliseconds, 0.0, 1.0);
}

QString TMeasureScreenForm::HintText() const
{
    QString text = QStringLiteral("Photograph the whole screen, straight on if you can; then press any key");
    if (FFields.size() > 1)
        text += QStringLiteral("\n%1 field, %2 of %3").arg(FieldName(FieldShown())).arg(FField + 1).arg(FFields.size());
    return text;
}

void TMeasureScreenForm::Render()
{
    const qreal ratio = devicePixelRatioF();
    // Rounded because a fractional scale need not give whole pixels: 1536 wide at 1.25 is 1920.
    const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    if (pixels.isEmpty())
        return;
    FPicture = measure::RenderMeasureScreen(pixels, FieldShown(), FLevel);
    // With the ratio set, drawImage maps one picture pixel to one device pixel instead of scaling
    // the field up.
    FPicture.setDevicePixelRatio(ratio);
}

void TMeasureScreenForm::PaintHint(QPainter& painter, double opacity) const
{
    if (opacity <= 0)
        return;
    painter.save();
    painter.setOpacity(opacity);
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QRect text = metrics.boundingRect(QRect(0, 0, width() * 2 / 3, height()), Qt::AlignCenter | Qt::TextWordWrap,
                                            HintText());
    const int margin = metrics.height();
    QRect box = text.adjusted(-margin, -margin / 2, margin, margin / 2);
    box.moveCenter(rect().center());
    QPainterPath path;
    path.addRoundedRect(box, margin / 2.0, margin / 2.0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, QColor(20, 20, 20, 220));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, HintText());
    painter.restore();
}

void TMeasureScreenForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), FPicture);
    PaintHint(painter, HintOpacity());
}

QImage TMeasureScreenForm::Frame() const
{
    // The hint goes on a copy, so FPicture stays the bare field.
    QImage frame = FPicture.copy();
    frame.setDevicePixelRatio(FPicture.devicePixelRatio());
    QPainter painter(&frame);
    PaintHint(painter, HintOpacity());
    return frame;
}

void TMeasureScreenForm::NextField()
{
    // Stops before FField can pass the last index; with four fields, index 3 accepts the dialog.
    if (FField + 1 >= int(FFields.size())) {
        accept();
        return;
    }
    ++FField;
    Render();
    FSinceField.start();
    FFade.start();
    update();
}

void TMeasureScreenForm::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    FKeyDownSeen = true;
}

void TMeasureScreenForm::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    // A key still held from before the screen appeared does not count.
    if (!FKeyDownSeen || event->isAutoRepeat())
        return;
    // Each step needs a new press, so one release moves on by one field at most.
    FKeyDownSeen = false;
    if (event->key() == Qt::Key_Escape)
        reject();
    else
        NextField();
}

void TMeasureScreenForm::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    FButtonDownSeen = true;
}

void TMeasureScreenForm::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Reads and clears the flag in one go; a release whose press landed elsewhere does nothing.
    if (std::exchange(FButtonDownSeen, false))
        NextField();
}

void TMeasureScreenForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Render();
    update();
}

void TMeasureScreenForm::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for instance after a restore, and must
    // not send the user back to the first field.
    if (!event->spontaneous()) {
        FKeepDisplayOn.Inhibit(QStringLiteral("Showing the measurement screen for a photo"), winId());
        FField = 0;
        FKeyDownSeen = FButtonDownSeen = false;
        FShownAt = QDateTime::currentDateTimeUtc();
        FSinceField.start();
        FFade.start();
    }
    FCovered = CoverPrimaryMonitor(*this);
    PrepareFullScreen(windowHandle());
    QDialog::showEvent(event);
    // Rendered last, since the picture depends on the size taken above, and a reset to field 0
    // needs a new picture even if no resize follows.
    Render();
}

void TMeasureScreenForm::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Mirrors showEvent: a minimised window keeps its hold on the display and its timer.
    if (!event->spontaneous()) {
        FKeepDisplayOn.Release();
        FFade.stop();
    }
}

} // namespace lumivex
