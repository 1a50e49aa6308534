/*
 * Converts text between UTF-8 and OUString, starts the local UNO runtime from an installation's
 * fundamentalrc, and reaches the component context of a LibreOffice listening on a named pipe. It
 * checks who owns the pipe before it connects. Failed steps are thrown as Failure with
 * kPrintCannotStart.
 */
#include "export/UnoConnection.h"

#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>

#include "export/OfficeLocation.h"

using namespace css;
using rtl::OUString;

OUString FromUtf8(const std::string& text) {
    return OUString(text.data(), static_cast<sal_Int32>(text.size()), RTL_TEXTENCODING_UTF8);
}

std::string ToUtf8(const OUString& text) {
    const rtl::OString utf8 = rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    std::string line(utf8.getStr(), static_cast<size_t>(utf8.getLength()));
    // One line for the report.
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return line;
}

namespace {

uno::Reference<uno::XComponentContext> MakeLocalContext(const std::string& programDir) {
    OUString rcUrl;
    if (osl::FileBase::getFileURLFromSystemPath(FromUtf8(programDir + "/fundamentalrc"), rcUrl) !=
        osl::FileBase::E_None) {
        throw Failure(kPrintCannotStart, "无效的 LibreOffice 文件夹 " + programDir + "。");
    }
    // defaultBootstrap_InitialComponentContext reads URE_BOOTSTRAP to find the installation's rc
    // files, so it must be set before that call.
    rtl::Bootstrap::set(OUString("URE_BOOTSTRAP"), rcUrl);
    try {
        return cppu::defaultBootstrap_InitialComponentContext();
    } catch (const cppu::BootstrapException& e) {
        throw Failure(kPrintCannotStart,
                      "LibreOffice 的 UNO 运行环境无法初始化：" + ToUtf8(e.getMessage()));
    } catch (const uno::Exception& e) {
        throw Failure(kPrintCannotStart,
                      "LibreOffice 的 UNO 运行环境无法初始化：" + ToUtf8(e.Message));
    }
}

OUString PipeUrl(const std::string& pipe) {
    return FromUtf8("uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext");
}

}  // namespace

uno::Reference<uno::XComponentContext> LocalContext(const std::string& programDir) {
    // The context is built on the first call only, and programDir on later calls is ignored. If
    // MakeLocalContext throws, the static stays uninitialised and the next call tries again.
    static const uno::Reference<uno::XComponentContext> local = MakeLocalContext(programDir);
    return local;
}

uno::Reference<uno::XComponentContext> Resolve(
    const uno::Reference<bridge::XUnoUrlResolver>& resolver, const std::string& pipe) {
    // The owner is checked before any connection, so a socket made by another user is refused with
    // a Failure instead of being resolved.
    switch (OfficePipeOwner(pipe)) {
        case PipeOwner::Nobody:
            return {};
        case PipeOwner::Other:
            throw Failure(kPrintCannotStart,
                          "LibreOffice 的管道 " + pipe + " 不属于当前用户，为安全起见没有连接。");
        case PipeOwner::User:
            break;
    }
    try {
        // UNO_QUERY yields an empty reference when the resolved object is not a component context.
        return uno::Reference<uno::XComponentContext>(resolver->resolve(PipeUrl(pipe)),
                                                      uno::UNO_QUERY);
    } catch (const connection::NoConnectException&) {
        return {};
    }
}
