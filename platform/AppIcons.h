#pragma once
// The program's icons, drawn as SVG files and compiled into the executable.

#include <QIcon>
#include <QPixmap>
#include <QString>

// name: the file name in the icon resources, e.g. "connect.svg".
QPixmap LoadSvgPixmap(const QString& name, int nPixels);
QIcon LoadSvgIcon(const QString& name);
