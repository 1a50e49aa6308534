#pragma once
// Resource ids of the dialogs, numbered as the instrument software has always numbered them.

constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_COMDLG = 139;

// Controls of the settings dialog.
constexpr int IDC_COMBO_PORT = 1000;
constexpr int IDC_COMBO_BAUD = 1001;
