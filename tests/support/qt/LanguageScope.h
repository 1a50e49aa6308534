#pragma once
// The user interface in one language for the length of a test, as the program sets it up at
// start: Chinese is the language of the texts (no translation), English comes from the built
// quorix_en.qm (QUORIX_TEST_TRANSLATIONS_DIR), for Qt's translation functions and for the
// Qt-free screens and settings alike. Needs the application object.

#include <QCoreApplication>
#include <QString>
#include <QTranslator>
#include <string>

#include "screens/Translate.h"
#include "settings/Language.h"
#include "settings/Translate.h"

class LanguageScope {
public:
    explicit LanguageScope(UiLanguage language) {
        if (language == UiLanguage::English) {
            m_bLoaded = m_translator.load(QStringLiteral("quorix_en"),
                                          QStringLiteral(QUORIX_TEST_TRANSLATIONS_DIR)) &&
                        QCoreApplication::installTranslator(&m_translator);
        }
        SetScreenTranslator(&Translate);
        SetSettingsTranslator(&Translate);
    }
    ~LanguageScope() {
        SetScreenTranslator(nullptr);
        SetSettingsTranslator(nullptr);
        if (m_bLoaded) {
            QCoreApplication::removeTranslator(&m_translator);
        }
    }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

    // False when English was asked for and its translation could not be loaded.
    bool Ready(UiLanguage language) const { return language == UiLanguage::Chinese || m_bLoaded; }

private:
    static std::string Translate(const char* context, const char* source) {
        return QCoreApplication::translate(context, source).toStdString();
    }

    QTranslator m_translator;
    bool m_bLoaded = false;
};
