#pragma once
// Measurements for the report tests.

#include <QDateTime>
#include <QString>

#include "archive/ArchiveEntry.h"

inline QDateTime At(int day, int hour = 10, int minute = 0) {
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute), Qt::UTC);
}

// An earthing-impedance run at the substation: Zx, Rx = 0.9 Zx, Vx 1.5 V, Ix 2.96 A,
// φ -12.345°, 45/55 Hz.
inline ArchiveEntry Impedance(const QDateTime& at, double zxOhms,
                              const QString& location = QStringLiteral("北郊变电站")) {
    ArchiveEntry e;
    e.measuredAt = at;
    e.location = location;
    e.deviceNumber = QStringLiteral("QX000001");
    e.tester = QStringLiteral("Wang");
    e.testItem = 1;
    e.currentCode = 5;
    e.modeCode = 2;
    e.zxOhms = zxOhms;
    e.rxOhms = zxOhms * 0.9;
    e.vxVolts = 1.5;
    e.ixAmperes = 2.96;
    e.phiDegrees = -12.345;
    e.f1Hz = 45;
    e.f2Hz = 55;
    return e;
}

// A resistivity run with equal spacing a = 20 m.
inline ArchiveEntry Resistivity(const QDateTime& at, double rhoOhmMetres) {
    ArchiveEntry e = Impedance(at, 0.0125);
    e.testItem = 5;
    e.vxVolts.reset();
    e.rhoOhmMetres = rhoOhmMetres;
    e.spacingCode = 1;
    e.distanceA = 20;
    e.distanceB = 20;
    e.modeCode = 1;
    e.f2Hz = 45;
    return e;
}
