// A full-screen Wayland window whose colour changes every 200 ms (or never, with --still): what
// the screen cast must see change on every frame. --title TEXT and --app-id ID name it for the
// window-list tests.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

namespace {

class TChangingWindow : public QRasterWindow {
public:
    int Step = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), QColor::fromHsv((Step * 47) % 360, 255, 255));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype at = arguments.indexOf(name);
        return at > 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
    };
    QGuiApplication::setDesktopFileName(option(QStringLiteral("--app-id"), QStringLiteral("changing_window")));
    TChangingWindow window;
    window.setTitle(option(QStringLiteral("--title"), QStringLiteral("Changing window")));
    window.showFullScreen();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++window.Step;
        window.update();
    });
    if (!arguments.contains(QStringLiteral("--still")))
        timer.start(200);
    return app.exec();
}
