// What a PC is told about a failed connection, from the codes Firebird gives: the cases the
// private server cannot produce (a host that does not answer or has no address), and the
// server's name and port as the messages give them. The refusals a server gives are checked on
// the private server (tests/server/ServerOfficeTest.cpp).
#include "ConnectionCheck.h"

#include <ibase.h>

#include <gtest/gtest.h>

#include <cerrno>

using namespace vornex;
using namespace vornex::db;

namespace {

// Builds the error by hand as a failed connection. Kind and text are the same for each call, so
// the codes and the operating system's error numbers are all that can tell two results apart.
DbError failure(QList<std::intptr_t> codes, QList<int> osErrors = {}) {
    DbErrorDetails d;
    d.kind = DbErrorKind::ConnectionFailed;
    d.text = QStringLiteral("Unable to complete network request");
    d.codes = std::move(codes);
    d.osErrors = std::move(osErrors);
    return DbError(std::move(d));
}

} // namespace

// The Firebird code alone does not settle each case. isc_net_connect_err means an unreachable
// server with ETIMEDOUT but a closed port with ECONNREFUSED, and isc_io_open_err means a missing
// database with ENOENT but Other with EACCES. 10061 is Winsock's number for a refused connection,
// which has to be recognised beside the local ECONNREFUSED because the two values differ.
TEST(ConnectionCheck, ClassifiesFailuresByTheirCodes) {
    const struct {
        const char *name;
        DbError error;
        ConnectionProblem problem;
    } cases[] = {
        {"no address for the name", failure({isc_network_error, isc_net_lookup_err}),
         ConnectionProblem::ServerUnreachable},
        {"host unknown", failure({isc_network_error, isc_host_unknown}),
         ConnectionProblem::ServerUnreachable},
        {"no answer", failure({isc_network_error, isc_net_connect_err}, {ETIMEDOUT}),
         ConnectionProblem::ServerUnreachable},
        {"refused", failure({isc_network_error, isc_net_connect_err}, {ECONNREFUSED}),
         ConnectionProblem::PortClosed},
        {"refused by Winsock", failure({isc_network_error, isc_net_connect_err}, {10061}),
         ConnectionProblem::PortClosed},
        {"login", failure({isc_login}), ConnectionProblem::LoginRefused},
        {"missing file", failure({isc_io_error, isc_io_open_err}, {ENOENT}),
         ConnectionProblem::DatabaseMissing},
        {"file the server may not read", failure({isc_io_error, isc_io_open_err}, {EACCES}),
         ConnectionProblem::Other},
        {"encryption", failure({isc_wirecrypt_incompatible}), ConnectionProblem::EncryptionRefused},
        {"encryption missing", failure({isc_miss_wirecrypt}), ConnectionProblem::EncryptionRefused},
        {"no privilege", failure({isc_no_priv}), ConnectionProblem::NoPermission},
        {"anything else", failure({isc_bad_db_format}), ConnectionProblem::Other},
    };
    // The enum values are compared as int so that a mismatch prints as plain numbers, and the
    // row's name says which case it was. EXPECT lets the remaining rows run after a mismatch.
    for (const auto &c : cases)
        EXPECT_EQ(int(classifyConnectionProblem(c.error)), int(c.problem)) << c.name;
}

TEST(ConnectionCheck, MessagesNameTheServerPortUserAndPath) {
    const struct {
        QString database;
        ConnectionProblem problem;
        QString says;
    } cases[] = {
        {QStringLiteral("office-pc:/var/lib/vornex/vornex.fdb"),
         ConnectionProblem::ServerUnreachable, QStringLiteral("サーバー「office-pc」に届きません")},
        {QStringLiteral("office-pc/3051:/var/lib/vornex/vornex.fdb"), ConnectionProblem::PortClosed,
         QStringLiteral("サーバー「office-pc」は見つかりましたが、ポート 3051 が閉じています")},
        {QStringLiteral("192.168.1.10:/var/lib/vornex/vornex.fdb"), ConnectionProblem::PortClosed,
         QStringLiteral("ポート 3050 が閉じています")},
        {QStringLiteral("[::1]/3052:/srv/x.fdb"), ConnectionProblem::PortClosed,
         QStringLiteral("サーバー「::1」は見つかりましたが、ポート 3052")},
        {QStringLiteral("office-pc:/srv/none.fdb"), ConnectionProblem::DatabaseMissing,
         QStringLiteral("データベース「/srv/none.fdb」がありません")},
        {QStringLiteral("office-pc:/srv/x.fdb"), ConnectionProblem::LoginRefused,
         QStringLiteral("（利用者 VORNEX）")},
    };
    for (const auto &c : cases) {
        ConnectionSettings settings;
        settings.database = c.database;
        settings.user = QStringLiteral("VORNEX");
        // A password has to be set here, or the check below that the message leaves it out would
        // prove nothing.
        settings.password = QStringLiteral("never-shown");
        const QString message = connectionProblemMessage(c.problem, settings);
        // Only a fragment is compared, so the wording around it may change without breaking the
        // test.
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
        EXPECT_FALSE(message.contains(settings.password));
    }
}
