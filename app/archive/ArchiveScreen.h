#pragma once
// The console screen of an archived measurement, laid out like a stored record's screen:
// run header, Rx, Zx, ρ or Vx, Ix, φ, f1, f2 and the measurement's date. Saving and printing
// take it from the panel like any other screen.

#include <QString>

#include "archive/ArchiveEntry.h"

QString ArchiveEntryScreen(const ArchiveEntry& entry);
