/*
 * Connects the log of the Qt-free libraries to Qt logging. SetLogSink receives an enable check and
 * a writer. Both map the Serial channel to its own category and every other channel to the frames
 * category, and each level to the matching Qt debug, info or warning output.
 */
#include "app/LogRouting.h"

#include "platform/Logging.h"
#include "serial/Log.h"

namespace {
const QLoggingCategory& Category(LogChannel channel) {
    return channel == LogChannel::Serial ? lcSerial() : lcFrames();
}

// Lets the libraries skip building log text when the category filters that level out. A level
// outside the three listed counts as disabled.
bool Enabled(LogChannel channel, LogLevel level) {
    const QLoggingCategory& category = Category(channel);
    switch (level) {
        case LogLevel::Debug:
            return category.isDebugEnabled();
        case LogLevel::Info:
            return category.isInfoEnabled();
        case LogLevel::Warning:
            return category.isWarningEnabled();
    }
    return false;
}

void Write(LogChannel channel, LogLevel level, const std::string& text) {
    const QLoggingCategory& category = Category(channel);
    const QString message = QString::fromStdString(text);
    switch (level) {
        case LogLevel::Debug:
            // noquote writes the text as it stands instead of quoting it as a string.
            qCDebug(category).noquote() << message;
            break;
        case LogLevel::Info:
            qCInfo(category).noquote() << message;
            break;
        case LogLevel::Warning:
            qCWarning(category).noquote() << message;
            break;
    }
}
}  // namespace

void InstallLogRouting() {
    SetLogSink({&Enabled, &Write});
}
