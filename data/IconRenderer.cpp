/*
 * Renders one SVG into a PNG per requested size, going through the sizes in order and returning at
 * the first failure, so images written before it stay on disk.
 */
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

// korvane-icons SVG FOLDER NAME SIZE...: draws the icon at each size into FOLDER/SIZExSIZE/apps/NAME.png,
// the layout of an icon theme.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // The program's own name counts as an argument, so one size makes five.
    if (arguments.size() < 5) {
        std::fprintf(stderr, "usage: korvane-icons SVG FOLDER NAME SIZE...\n");
        return 2;
    }
    QSvgRenderer renderer(arguments[1]);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "korvane-icons: cannot read %s\n", qPrintable(arguments[1]));
        return 1;
    }
    for (const QString& sizeText : arguments.mid(4)) {
        // Text that is not a number becomes 0, which the check before saving turns into an error.
        const int size = sizeText.toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(arguments[2]).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(folder, arguments[3]);
        // The size is tested first, so that a bad one creates no folder.
        if (size <= 0 || !QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "korvane-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
