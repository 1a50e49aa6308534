#pragma once
// The operator's texts of the settings library are written in Chinese and shown through the
// translator the program installs (Qt's translation functions, in the window and quorix-cli);
// without one they stay Chinese. lupdate reads SettingsTr like QCoreApplication::translate.
// Qt-free.

#include <string>
#include <string_view>

using TextTranslator = std::string (*)(const char* context, const char* source);

// Installs the translator of every later SettingsTr (nullptr: none). Set once at start-up.
void SetSettingsTranslator(TextTranslator translator);

// source (UTF-8 Chinese) in the language of the user interface.
std::string SettingsTr(const char* context, const char* source);

// text with its first "%1" replaced by value.
std::string ReplaceArg(std::string text, std::string_view value);
