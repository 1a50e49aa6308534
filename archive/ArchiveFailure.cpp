/*
 * Builds the archive's ArchiveError values from Qt SQL errors and sorts each one into a fault kind
 * that the archive's callers branch on. Failure joins the operator's text with the driver's
 * detail. The QSqlError overload adds a kind found by FaultOf. FaultOf checks the SQLSTATE code
 * first and then falls back to phrases in the error text, in a fixed order. FaultText gives the
 * operator a sentence for the kinds that call for action.
 */
#include "archive/ArchiveFailure.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QStringList>

namespace {

bool ContainsAny(const QString& text, std::initializer_list<const char*> parts) {
    for (const char* part : parts) {
        // Case-insensitive. For example, "SSL" also matches "sslmode" and "ssl".
        if (text.contains(QLatin1String(part), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// The kind of a server's failure. A statement's error carries the SQLSTATE code; a failed
// connection only libpq's text, which names the cause after "connection to server ...
// failed:", so the causes that need someone to act are looked for before those that pass.
ArchiveFault FaultOf(const QSqlError& error) {
    const QString state = error.nativeErrorCode();
    // Only a five-character code is treated as SQLSTATE. An empty or driver-specific code falls
    // through to the text checks.
    if (state.size() == 5) {
        if (state == QLatin1String("42501")) {
            return ArchiveFault::Privilege;
        }
        // Matches every code of classes 28, 08 and 57P, not just one code each.
        if (state.startsWith(QLatin1String("28"))) {
            return ArchiveFault::Authentication;
        }
        if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P"))) {
            return ArchiveFault::ServerAway;
        }
    }
    const QString text = error.text();
    // The order of these checks decides the kind when a text matches several lists. A refused
    // password is reported as Authentication even though the same message also says the connection
    // failed.
    if (ContainsAny(text, {"password authentication failed", "authentication failed",
                           "no password supplied", "no pg_hba.conf entry", "pg_hba.conf rejects",
                           "role \"", "peer authentication"})) {
        return ArchiveFault::Authentication;
    }
    if (ContainsAny(text,
                    {"permission denied", "must be owner", "readonly database", "read-only"})) {
        return ArchiveFault::Privilege;
    }
    // A TLS connection that breaks is a connection that breaks.
    if (ContainsAny(text, {"SSL SYSCALL", "server closed the connection", "terminating connection",
                           "SSL connection has been closed unexpectedly"})) {
        return ArchiveFault::ServerAway;
    }
    if (ContainsAny(text, {"SSL", "TLS", "certificate", "sslmode"})) {
        return ArchiveFault::Tls;
    }
    if (ContainsAny(text,
                    {"could not connect", "Connection refused", "No such file or directory",
                     "could not translate host name", "timeout expired",
                     "no connection to the server", "connection not open", "Network is unreachable",
                     "No route to host", "the database system is", "Connection timed out",
                     "could not receive data", "could not send data"})) {
        return ArchiveFault::ServerAway;
    }
    // Any text that matches no list is treated as a plain failure, which has no FaultText.
    return ArchiveFault::Failed;
}

}  // namespace

ArchiveError Failure(const QString& what, const QString& detail, ArchiveFault fault) {
    const QString text = detail.trimmed();
    // When one part is empty, the other is used alone and no separator is added. The fault is kept
    // in every case.
    if (what.isEmpty() || text.isEmpty()) {
        return {fault, what.isEmpty() ? text : what};
    }
    // The separator goes through translation, like the texts it joins.
    return {fault, what + QCoreApplication::translate("CArchive", "：") + text};
}

ArchiveError Failure(const QString& what, const QSqlError& error) {
    return Failure(what, error.text(), FaultOf(error));
}

QString FaultText(ArchiveFault fault) {
    switch (fault) {
        case ArchiveFault::Authentication:
            return QCoreApplication::translate(
                "CArchive",
                "档案服务器拒绝了用户名或密码（密码请写在 ~/.pgpass 或 PGPASSWORD 中）");
        case ArchiveFault::Privilege:
            return QCoreApplication::translate("CArchive", "档案服务器上的权限不够");
        case ArchiveFault::Tls:
            return QCoreApplication::translate("CArchive", "无法与档案服务器建立所要求的加密连接");
        case ArchiveFault::ServerAway:
            return QCoreApplication::translate("CArchive", "档案服务器暂时无法连接");
        case ArchiveFault::Refused:
            return QCoreApplication::translate("CArchive", "档案地址无法使用");
        case ArchiveFault::NotFound:
        // These kinds get an empty text, so the caller shows only the failure's own text.
        case ArchiveFault::Failed:
            break;
    }
    return {};
}
