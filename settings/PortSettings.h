#pragma once
// The port settings file Config.ini: the text "%d;%d" (port number, baud rate). It lies
// beside the executable for portable use, else in the user's configuration folder. Plain
// functions without Qt, so that they are tested without any window.

#include <string>
#include <string_view>

// The settings file in strDir (a folder ending in '/'): strDir + "Config.ini".
std::string SettingsFilePath(const std::string& strDir);

// Reads a decimal integer the way the settings file has always been read: leading white
// space skipped, an optional sign, digits up to the first non-digit; no digits give 0.
// Values beyond the range of int are clamped to it.
int ReadDecimal(std::string_view text);

// Parses the content of Config.ini. Only the first 1024 bytes count, and the text ends at a
// zero byte. Without a semicolon there, false and both outputs untouched.
bool ParsePortSettings(std::string_view content, int* port, int* baud);

// Reads strDir + "Config.ini" into port and baud; leaves both untouched when the file cannot
// be read or holds no semicolon.
void LoadPortSettings(const std::string& strDir, int* port, int* baud);

// The file's exact content: "%d;%d", no line end.
std::string FormatPortSettings(int port, int baud);

// Writes strDir + "Config.ini", replacing its content. False when the file cannot be created
// or written; strError then holds the reason, in Chinese.
bool SavePortSettings(const std::string& strDir, int port, int baud, std::string* strError);
