/*
 * Renders SVG files from the icon resources into square, transparent pixmaps, and gathers one file
 * at five sizes into an icon.
 */
#include "platform/AppIcons.h"

#include <QPainter>
#include <QSvgRenderer>

QPixmap LoadSvgPixmap(const QString& name, int nPixels) {
    QPixmap pixmap(nPixels, nPixels);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/icons/") + name);
    // A missing or invalid file leaves the pixmap fully transparent instead of failing.
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    return pixmap;
}

QIcon LoadSvgIcon(const QString& name) {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        icon.addPixmap(LoadSvgPixmap(name, size));
    }
    return icon;
}
