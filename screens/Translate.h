#pragma once
// The screens are written in Chinese and shown through the translator the program installs
// (Qt's translation functions, in the window and quorix-cli); without one they stay Chinese,
// which keeps them testable without Qt. lupdate reads ScreenTr like
// QCoreApplication::translate.

#include <string>
#include <string_view>

using TextTranslator = std::string (*)(const char* context, const char* source);

// Installs the translator of every later ScreenTr (nullptr: none). Set once at start-up.
void SetScreenTranslator(TextTranslator translator);

// source (UTF-8 Chinese) in the language of the user interface.
std::string ScreenTr(const char* context, const char* source);

// text with its first "%1" replaced by value.
std::string ScreenArg(std::string text, std::string_view value);
