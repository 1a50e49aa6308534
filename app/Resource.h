#pragma once
// Resource and command ids of the application shell, numbered as the instrument software
// has always numbered them.

#include "app/dialogs/DialogIds.h"

// Menu, toolbar, icons.
constexpr int IDR_MAINFRAME = 128;
constexpr int IDI_CONNECT = 131;
constexpr int IDI_SETTINGS = 132;
constexpr int IDI_EXIT = 133;
constexpr int IDI_PRINT = 134;
constexpr int IDI_SAVE = 135;
constexpr int IDI_HELP = 136;
constexpr int IDR_TOOLBAR = 137;

// Status-bar indicators.
constexpr int ID_INDICATOR_PORT = 101;
constexpr int ID_INDICATOR_DEVICE = 102;
constexpr int ID_INDICATOR_TIME = 103;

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
