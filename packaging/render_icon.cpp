// Renders an SVG icon as a square PNG of the given size, for the icon theme's fixed sizes.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// The size is checked before anything is painted, and each failure prints a message and ends with
// a nonzero code.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: lumivex-render-icon SVG SIZE PNG\n", stderr);
        return 2;
    }
    // Qt picks its platform plugin while QGuiApplication is constructed, so this must come first;
    // it lets the tool run without a display server.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    // toInt gives 0 for text that is no number, so "abc" is refused just like "0".
    const int size = QByteArray(argv[2]).toInt();
    if (!renderer.isValid() || size <= 0 || size > 1024) {
        std::fprintf(stderr, "lumivex-render-icon: cannot render %s at %s pixels\n", argv[1], argv[2]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "lumivex-render-icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
