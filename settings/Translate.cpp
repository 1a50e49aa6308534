/*
 * Holds one process-wide translator pointer; SettingsTr passes texts through it when set, and
 * ReplaceArg fills the first "%1".
 */
#include "settings/Translate.h"

#include <atomic>

namespace {
std::atomic<TextTranslator> g_translator{nullptr};
}  // namespace

void SetSettingsTranslator(TextTranslator translator) {
    g_translator = translator;
}

std::string SettingsTr(const char* context, const char* source) {
    // Loaded once into a local, so the null check and the call use the same pointer.
    const TextTranslator translator = g_translator;
    return translator != nullptr ? translator(context, source) : std::string(source);
}

std::string ReplaceArg(std::string text, std::string_view value) {
    const size_t at = text.find("%1");
    if (at != std::string::npos) {
        text.replace(at, 2, value);
    }
    return text;
}
