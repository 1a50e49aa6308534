#pragma once
// Resource and command ids of the application shell, numbered as the instrument software
// has always numbered them.

#include "app/dialogs/DialogIds.h"

// The toolbar's icons 131-136 and the window's icon are SVG files in the resources (icons/),
// loaded by name.

// Commands.
constexpr int ID_CONNECT = 32771;
constexpr int ID_SETTINGS = 32772;
constexpr int ID_SAVE_RECORD = 32773;
constexpr int ID_PRINT_RECORD = 32774;
constexpr int ID_TOOLBAR_EXIT = 32775;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_HELP_DOCUMENT = 57670;
constexpr int ID_VIEW_TOOLBAR = 59392;
constexpr int ID_VIEW_STATUS_BAR = 59393;

// The clock timer of the main window.
constexpr int ID_TIMER_CLOCK = 1;
constexpr int kClockPeriodMs = 500;
