#pragma once
// What quorix-print's two sides share, making the record's document (WriterSession.cpp) and
// ending a LibreOffice nobody uses (OfficeKeeper.cpp): the local UNO context, the connection to
// the LibreOffice listening on a pipe, and a failed step as the report the program hears.
// Plain C++ without Qt.

#include <chrono>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>
#include <string>

#include "export/WriterSession.h"

// The helper's fixed report lines are translated by the window (context "quorix-print"),
// which shows them; lupdate finds them by this mark.
#define QUORIX_TRANSLATE_NOOP(context, text) text

// How often a LibreOffice being started is asked again for its pipe, and a view being switched
// for its name: small against LibreOffice's own start, so that the preview follows it closely.
inline constexpr std::chrono::milliseconds kRetry{20};

rtl::OUString FromUtf8(const std::string& text);
// One line of UTF-8 for the report.
std::string ToUtf8(const rtl::OUString& text);

// A step that failed, with the report for the program.
class Failure {
public:
    Failure(PrintStatus status, std::string detail) : m_result{status, std::move(detail)} {}
    const WriterResult& Result() const { return m_result; }

private:
    WriterResult m_result;
};

// The local UNO context, made once for the process from the bootstrap file of the installation
// in programDir, whose UNO libraries this process has loaded. Throws Failure.
css::uno::Reference<css::uno::XComponentContext> LocalContext(const std::string& programDir);

// The LibreOffice listening on pipe, when one is; never through a socket that is not this
// user's (LibreOffice puts its pipes in the shared temporary folder, where anyone may make one
// of the same name first: Failure then).
css::uno::Reference<css::uno::XComponentContext> Resolve(
    const css::uno::Reference<css::bridge::XUnoUrlResolver>& resolver, const std::string& pipe);
