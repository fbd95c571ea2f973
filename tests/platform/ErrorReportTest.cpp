// The error report mail against a real SMTP server on 127.0.0.1 (STARTTLS with a test
// certificate): what arrives, which files go with it, and how every failure is shown.
#include "ErrorReport.h"
#include "Common.h"
#include "Credentials.h"
#include "Internet.h"
#include "RecordingMessageSink.h"
#include "Sjis.h"
#include "SmtpMail.h"
#include "TestProgramDir.h"
#include "support/SmtpTestServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace vornex;
using namespace vornex::test;

namespace {

// Serves as login name, envelope sender, From address and, behind "mail/", the key in the
// credential store. The Password row of the missing cases and the Message-ID check spell the
// address or its domain out, so a change here must be made there too.
const QString kAccount = QStringLiteral("report@vornex.example");
// Partly non-ASCII, so a login that did not carry UTF-8 unchanged would be noticed. The failure
// cases repeat it as a literal.
const QString kPassword = QStringLiteral("s3cret-パス");
const QString kSupport = QStringLiteral("support@ferncroft.example");
const QString kUser = QStringLiteral("山田太郎");
const QString kComputer = QStringLiteral("JIMU-PC01");
// Goes to SendErrorReport as text and ends up in the mail's body. It differs from the bytes of the
// log file below, so a test can tell the body from the attachment.
const QString kLogText = QStringLiteral("2024-05-15 09:00:00 [start]運転日報入力\r\n"
                                        "2024-05-15 09:00:05  得意先M_読込OK[0001]\r\n");
// The log file itself is Shift-JIS; the mail must carry its bytes unchanged.
const QByteArray kLogBytes = QByteArray("2024-05-15 09:00:00 [start]\x89\x5e\x93\x5d\r\n");

// ASSERT_TRUE leaves only this helper, not the calling test, though the test is still marked as
// failed. WriteOnly truncates, so writing to an existing path replaces the content, which tests
// rely on when they rewrite the log or the ini. The file is flushed and closed when it goes out of
// scope.
void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// An unreadable file gives an empty array, so a contains() check on the result fails rather than
// passing unnoticed.
QByteArray readFileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the suffix: an executable app.exe gives "app.exe", and "@.ini" in the attachment cases
// then becomes "app.exe.ini".
QString executableName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// USERNAME and COMPUTERNAME set for the test, put back afterwards.
class ScopedEnv {
public:
    // The old state is saved by the initialisers, before the body overwrites the variable. had_ is
    // needed because qgetenv returns an empty array both for an unset variable and for an empty
    // one.
    ScopedEnv(const char *name, const QString &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value.toUtf8());
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // object; string literals do.
    const char *name_;
    bool had_;
    QByteArray old_;
};

class ErrorReportTest : public ::testing::Test {
protected:
    // Runs before each test, so each starts with its own certificates, stored password and log
    // file. A failed ASSERT_TRUE here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(caDir.isValid());
        writeFile(trustedCa(), testCertificatePem(TestIdentity::Trusted));
        // Not used by the default settings; the failure cases point caFile at it to get a CA that
        // does not match the server.
        writeFile(caDir.filePath(QStringLiteral("other.pem")),
                  testCertificatePem(TestIdentity::Other));
        // SendErrorReport has to look the password up under this same key. Tests overwrite or
        // remove the entry to provoke a refused login or a missing password.
        store.write(QStringLiteral("mail/") + kAccount, kPassword);
        logPath = programDir.file(QStringLiteral("action.log"));
        writeFile(logPath, kLogBytes);
    }

    QString trustedCa() const { return caDir.filePath(QStringLiteral("trusted.pem")); }

    // Gives settings with which a send succeeds, so that a test can change one thing and know what
    // caused the result. The server must already exist, because its port is read here.
    ErrorReportSettings settingsFor(const SmtpTestServer &server) {
        ErrorReportSettings settings;
        settings.server = QStringLiteral("127.0.0.1");
        settings.port = server.port();
        settings.account = kAccount;
        settings.support = kSupport;
        settings.caFile = trustedCa();
        // Replaces the real connection check, so the outcome does not depend on the machine
        // running the tests.
        settings.internetConnected = [](bool) { return true; };
        settings.connectTimeoutSeconds = 10;
        settings.totalTimeoutSeconds = 60;
        return settings;
    }

    // Sends, the clerk answering Yes, and answers the one message the server accepted (fails
    // the test otherwise).
    std::optional<SmtpTestServer::Received> sendAndReceive(SmtpTestServer &server,
                                                           const QString &logText = kLogText) {
        // The answer must be queued before the call, because the question is asked inside
        // SendErrorReport.
        sink->answers.push_back(true);
        EXPECT_TRUE(SendErrorReport(logText, logPath, settingsFor(server), store));
        // A successful send may show nothing but the question; another box is reported with its
        // text, which explains the failure better than the return value.
        for (const auto &shown : sink->shown)
            if (shown.kind != MessageKind::Question)
                ADD_FAILURE() << "shown: " << shown.text.toStdString();
        // EXPECT_EQ does not leave the function, and the ASSERT macros cannot be used in one that
        // returns a value. Hence the separate size check, which keeps first() from being called on
        // an empty list.
        const auto messages = server.messages();
        EXPECT_EQ(messages.size(), 1);
        if (messages.size() != 1)
            return std::nullopt;
        return messages.first();
    }

    // Members are built in declaration order and destroyed in reverse, so both variables are set
    // before SetUp runs and are put back after the members below are gone.
    ScopedEnv user{"USERNAME", kUser};
    ScopedEnv computer{"COMPUTERNAME", kComputer};
    TestProgramDir programDir;
    ScopedRecordingSink sink;
    QTemporaryDir caDir;
    MemoryCredentialStore store;
    QString logPath;
};

TEST_F(ErrorReportTest, MailsTheReportToTheSupportMailbox) {
    SmtpTestServer server;
    const auto received = sendAndReceive(server);
    ASSERT_TRUE(received);

    // Envelope and login: the account logs in over TLS, the password goes to AUTH only.
    EXPECT_TRUE(received->tls);
    // The same text must reappear as X-Mailer further down.
    EXPECT_EQ(received->ehloName, GetVersionInfoText(4) + "_" + GetVersionInfoText(3));
    EXPECT_EQ(received->authUser, kAccount);
    EXPECT_EQ(received->authPassword, kPassword);
    EXPECT_EQ(received->mailFrom, kAccount);
    // Comparing the whole list also fails when a second recipient was added.
    EXPECT_EQ(received->rcptTo, QStringList{kSupport});

    const ParsedMail mail = parseMail(received->data);
    ASSERT_TRUE(mail.ok) << mail.problem.toStdString();
    EXPECT_EQ(mail.headers.value("subject"),
              "[ErrorLog]" + GetVersionInfoText(9) + " Ver." + GetVersionInfoText(3));
    const MailAddress from = parseAddress(mail.headers.value("from"));
    // The display name joins the two environment values set by the fixture, while the address is
    // the login account. The mail therefore shows which user and machine it came from although one
    // mailbox sends it.
    EXPECT_EQ(from.name, kUser + "@" + kComputer);
    EXPECT_EQ(from.address, kAccount);
    EXPECT_EQ(parseAddress(mail.headers.value("to")).address, kSupport);
    EXPECT_EQ(mail.headers.value("x-mailer"), received->ehloName);
    // A missing header parses to an invalid date, so this covers presence as well as format.
    EXPECT_TRUE(QDateTime::fromString(mail.headers.value("date"), Qt::RFC2822Date).isValid())
        << mail.headers.value("date").toStdString();
    // The domain is the part of the account address after the @.
    EXPECT_TRUE(mail.headers.value("message-id").endsWith("@vornex.example>"));

    // The text comes first and the attachments follow from index 1; the other tests index the
    // parts the same way.
    ASSERT_GE(mail.parts.size(), 1);
    const ParsedMail::Part &text = mail.parts.first();
    EXPECT_TRUE(text.fileName.isEmpty());
    EXPECT_TRUE(text.headers.value("content-type").contains("charset=\"UTF-8\""));
    const QString expectedBody = "※異常終了を検知しました！！\r\n\r\nHOSTNAME:" + kComputer +
                                 "\r\nUSERNAME:" + kUser + "\r\n\r\n--\r\n\r\n" + kLogText +
                                 "\r\n\r\n--\r\n" + GetVersionInfoText(9) + "\r\n(" +
                                 GetVersionInfoText(7) + ")\r\n Ver." + GetVersionInfoText(3) +
                                 "\r\n(C)" + GetVersionInfoText(5);
    // Compared as std::string so that a mismatch is printed as readable text.
    EXPECT_EQ(QString::fromUtf8(text.content).toStdString(), expectedBody.toStdString());

    // The secret reached the login and nothing else.
    EXPECT_FALSE(received->data.contains(kPassword.toUtf8()));
    // The search in the raw data would miss a password inside a base64 part, so the decoded
    // contents are searched too.
    for (const auto &part : mail.parts)
        EXPECT_FALSE(part.content.contains(kPassword.toUtf8()));
}

// Which diagnostic files exist beside the executable -> which go with the mail, in order.
struct AttachmentCase {
    // Becomes the suffix of the test name, so it must be unique within the suite and contain only
    // letters and digits. The other case structs use their name the same way.
    const char *name;
    bool logExists;
    QStringList present; // beside the executable; "@" stands for the executable's name
    // In the order of the mail's parts, the log included.
    QStringList expected;
};
// Without this, gtest would describe the parameter by its raw bytes. The other PrintTo overloads
// are there for the same reason.
void PrintTo(const AttachmentCase &c, std::ostream *os) {
    *os << c.name;
}

class ErrorReportAttachmentTest : public ErrorReportTest,
                                  public ::testing::WithParamInterface<AttachmentCase> {};

TEST_P(ErrorReportAttachmentTest, AttachesTheFilesThatExistInOrder) {
    const AttachmentCase &c = GetParam();
    // Takes its argument by value because QString::replace changes the string in place, and the
    // case's own list is const.
    const auto resolve = [](QString name) { return name.replace("@", executableName()); };
    // SetUp has already written the log, so a case without one has to delete it.
    if (!c.logExists)
        QFile::remove(logPath);
    // Created in reverse so that directory order cannot pass for the required order.
    for (auto it = c.present.crbegin(); it != c.present.crend(); ++it)
        writeFile(programDir.file(resolve(*it)), "content of " + resolve(*it).toUtf8());

    SmtpTestServer server;
    const auto received = sendAndReceive(server);
    ASSERT_TRUE(received);
    const ParsedMail mail = parseMail(received->data);
    ASSERT_TRUE(mail.ok) << mail.problem.toStdString();

    QStringList names;
    // Skips the text part. Each file was written with its own name as content, so the expected
    // bytes follow from the attachment's name, and a mix-up of two files shows.
    for (const auto &part : mail.parts.mid(1)) {
        names.append(part.fileName);
        const QByteArray expected =
            part.fileName == "action.log" ? kLogBytes : "content of " + part.fileName.toUtf8();
        EXPECT_EQ(part.content, expected) << part.fileName.toStdString();
    }
    QStringList expected;
    for (const QString &name : c.expected)
        expected.append(resolve(name));
    // List equality catches a wrong order, a missing file and an extra one at once. In
    // SomeAndStrangers four files lie beside the executable, but other.log and vornex.ftp.bak must
    // not appear, leaving action.log, Getsuji.log and the ini.
    EXPECT_EQ(names, expected);
}

// LogGone shows that a missing log does not stop the report: the send must still succeed, with
// Error.SQL as its only attachment.
INSTANTIATE_TEST_SUITE_P(
    Files, ErrorReportAttachmentTest,
    ::testing::Values(AttachmentCase{"LogOnly", true, {}, {"action.log"}},
                      AttachmentCase{"All",
                                     true,
                                     {"Error.SQL", "Seikyu.log", "Getsuji.log", "@.ftp", "@.ini"},
                                     {"action.log", "Error.SQL", "Seikyu.log", "Getsuji.log",
                                      "@.ftp", "@.ini"}},
                      AttachmentCase{"SomeAndStrangers",
                                     true,
                                     {"Getsuji.log", "@.ini", "other.log", "vornex.ftp.bak"},
                                     {"action.log", "Getsuji.log", "@.ini"}},
                      AttachmentCase{"LogGone", false, {"Error.SQL"}, {"Error.SQL"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The server decides the login mechanism; the report logs in with whichever it offers.
class ErrorReportLoginTest : public ErrorReportTest,
                             public ::testing::WithParamInterface<const char *> {};

TEST_P(ErrorReportLoginTest, LogsInWithTheOfferedMechanism) {
    SmtpTestServer::Options options;
    // Exactly one mechanism is offered, so the report cannot fall back to the other. The options
    // have to be filled in before the server is constructed from them.
    options.authMechanisms = {QString::fromLatin1(GetParam())};
    SmtpTestServer server(options);
    const auto received = sendAndReceive(server);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->authMechanism, QString::fromLatin1(GetParam()));
    EXPECT_EQ(received->authPassword, kPassword);
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, ErrorReportLoginTest, ::testing::Values("PLAIN", "LOGIN"));

// Failures on the way to the server: each is one error box "ERROR: ..." and no mail.
struct FailureCase {
    const char *name;
    TestIdentity serverIdentity;
    // System stands for an empty caFile, so the certificate is checked against the system's store
    // instead of a file.
    enum class Ca { Trusted, Other, System } ca;
    // UTF-8 bytes, decoded with fromUtf8 where it is stored and where the error text is searched
    // for it.
    const char *password;
    bool silentServer;
    bool startTls;
    // Also tells whether a login attempt is expected at all: in the other cases the connection
    // must fail before that point.
    bool loginRefused;
};
void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << c.name;
}

class ErrorReportFailureTest : public ErrorReportTest,
                               public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ErrorReportFailureTest, ShowsTheErrorAndSendsNothing) {
    const FailureCase &c = GetParam();
    SmtpTestServer::Options options;
    options.identity = c.serverIdentity;
    options.silent = c.silentServer;
    options.startTls = c.startTls;
    SmtpTestServer server(options);
    ErrorReportSettings settings = settingsFor(server);
    settings.caFile = c.ca == FailureCase::Ca::Trusted ? trustedCa()
                      : c.ca == FailureCase::Ca::Other ? caDir.filePath(QStringLiteral("other.pem"))
                                                       : QString();
    // Cut from 10 and 60 seconds so that the server that says nothing ends the test after a short
    // wait.
    settings.connectTimeoutSeconds = 2;
    settings.totalTimeoutSeconds = 2;
    // Overwrites the password from SetUp. Only LoginRefused stores a different one, so the other
    // cases cannot fail because of the login.
    store.write(QStringLiteral("mail/") + kAccount, QString::fromUtf8(c.password));

    sink->answers.push_back(true);
    EXPECT_FALSE(SendErrorReport(kLogText, logPath, settings, store));

    // Fatal, because the checks below index both entries. The question comes first and was
    // answered Yes; the error follows.
    ASSERT_EQ(sink->shown.size(), 2);
    EXPECT_EQ(sink->shown[0].kind, MessageKind::Question);
    const QString error = sink->shown[1].text;
    EXPECT_EQ(sink->shown[1].kind, MessageKind::Error);
    EXPECT_TRUE(error.startsWith("ERROR: ")) << error.toStdString();
    // The prefix alone is not enough; some reason must follow it.
    EXPECT_GT(error.size(), QStringLiteral("ERROR: ").size());
    EXPECT_FALSE(error.contains(QString::fromUtf8(c.password)));
    EXPECT_TRUE(error.contains(logPath)) << "the clerk is told where the log stays";
    EXPECT_TRUE(server.messages().isEmpty());
    // A server that is not verified, or not encrypted, never sees a login.
    const auto logins = server.logins();
    // Both directions are checked: LoginRefused must have tried a login, and the other cases must
    // not have sent one.
    EXPECT_EQ(!logins.isEmpty(), c.loginRefused);
    for (const auto &login : logins) {
        // Even the refused login must have gone over TLS.
        EXPECT_TRUE(login.tls);
        EXPECT_FALSE(login.accepted);
    }
}

// The certificate cases differ in which side is wrong: CertificateNotFromTheCaFile presents the
// Other certificate to a client trusting trusted.pem, while CaFileOfAnotherServer presents the
// Trusted one to a client holding other.pem. ServerWithoutStartTls has a matching CA and password,
// so the lack of encryption alone must stop it.
INSTANTIATE_TEST_SUITE_P(
    Failures, ErrorReportFailureTest,
    ::testing::Values(FailureCase{"LoginRefused", TestIdentity::Trusted, FailureCase::Ca::Trusted,
                                  "wrong", false, true, true},
                      FailureCase{"CertificateNotFromTheCaFile", TestIdentity::Other,
                                  FailureCase::Ca::Trusted, "s3cret-パス", false, true, false},
                      FailureCase{"CaFileOfAnotherServer", TestIdentity::Trusted,
                                  FailureCase::Ca::Other, "s3cret-パス", false, true, false},
                      FailureCase{"SelfSignedAgainstSystemStore", TestIdentity::Trusted,
                                  FailureCase::Ca::System, "s3cret-パス", false, true, false},
                      FailureCase{"ServerWithoutStartTls", TestIdentity::Trusted,
                                  FailureCase::Ca::Trusted, "s3cret-パス", false, false, false},
                      FailureCase{"ServerSaysNothing", TestIdentity::Trusted,
                                  FailureCase::Ca::Trusted, "s3cret-パス", true, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Without settings or password nothing is sent, and the clerk is told what is missing.
struct MissingCase {
    const char *name;
    // A plain function pointer, so only lambdas without captures fit; they get what they change
    // through the arguments.
    void (*change)(ErrorReportSettings &, MemoryCredentialStore &);
    // Text the error box must contain: the ini section for a missing setting, the Japanese word
    // for password when the store has no entry.
    const char *mentions;
};
void PrintTo(const MissingCase &c, std::ostream *os) {
    *os << c.name;
}

class ErrorReportMissingTest : public ErrorReportTest,
                               public ::testing::WithParamInterface<MissingCase> {};

TEST_P(ErrorReportMissingTest, ShowsWhatIsMissingAndDoesNotConnect) {
    SmtpTestServer server;
    ErrorReportSettings settings = settingsFor(server);
    // Applied to otherwise complete settings, so the one removed value is the only cause of the
    // failure.
    GetParam().change(settings, store);

    EXPECT_FALSE(SendErrorReport(kLogText, logPath, settings, store));

    // No answer was queued, and the error must be the only box: the clerk is not asked about a
    // mail that cannot be sent.
    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown[0].kind, MessageKind::Error);
    EXPECT_TRUE(sink->shown[0].text.contains(QString::fromUtf8(GetParam().mentions)))
        << sink->shown[0].text.toStdString();
    EXPECT_TRUE(sink->shown[0].text.contains(logPath)) << "the clerk is told where the log stays";
    // Stricter than finding no message: the server must not even have been contacted.
    EXPECT_EQ(server.connections(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ErrorReportMissingTest,
    ::testing::Values(
        MissingCase{"Server",
                    [](ErrorReportSettings &s, MemoryCredentialStore &) { s.server = {}; },
                    "[ErrorReport]"},
        MissingCase{"Account",
                    [](ErrorReportSettings &s, MemoryCredentialStore &) { s.account = {}; },
                    "[ErrorReport]"},
        MissingCase{"Support",
                    [](ErrorReportSettings &s, MemoryCredentialStore &) { s.support = {}; },
                    "[ErrorReport]"},
        MissingCase{"Password",
                    [](ErrorReportSettings &, MemoryCredentialStore &store) {
                        // Must equal "mail/" followed by kAccount; otherwise nothing is removed
                        // and the password is still found.
                        store.remove(QStringLiteral("mail/report@vornex.example"));
                    },
                    "パスワード"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ErrorReportTest, OfflineSaysSoAndWhereTheLogStays) {
    SmtpTestServer server;
    ErrorReportSettings settings = settingsFor(server);
    // Replaces the stub from settingsFor; the server is running, so only this answer can stop the
    // send.
    settings.internetConnected = [](bool) { return false; };

    EXPECT_FALSE(SendErrorReport(kLogText, logPath, settings, store));

    // One box, without a question that could not be acted on.
    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown[0].kind, MessageKind::Error);
    EXPECT_TRUE(sink->shown[0].text.contains(QStringLiteral("インターネット")));
    EXPECT_TRUE(sink->shown[0].text.contains(logPath));
    EXPECT_EQ(server.connections(), 0);
}

// Nothing leaves the office unasked: the question names the mailbox, the files and where the
// log stays; No sends nothing.
TEST_F(ErrorReportTest, AsksBeforeSendingAndNoSendsNothing) {
    SmtpTestServer server;
    // Gives the question a second file to name besides the log.
    writeFile(programDir.file(QStringLiteral("Error.SQL")), "x");

    // No answer is queued here, and the expected result is false: a question without a Yes must
    // count as No.
    EXPECT_FALSE(SendErrorReport(kLogText, logPath, settingsFor(server), store));

    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown[0].kind, MessageKind::Question);
    const QString question = sink->shown[0].text;
    for (const QString &part :
         {kSupport, QStringLiteral("action.log"), QStringLiteral("Error.SQL"), logPath})
        EXPECT_TRUE(question.contains(part)) << part.toStdString();
    EXPECT_EQ(server.connections(), 0);
    EXPECT_TRUE(QFileInfo::exists(logPath));
}

// A failed statement's values (a customer's name and telephone) stay in the office: the mailed
// log, Error.SQL and the mail's text carry each parameter's type and length only, and the
// statement with the values filled in is left out. The files on the disk keep everything.
TEST_F(ErrorReportTest, MailedDiagnosticsCarryTypesAndLengthsNotValues) {
    // The lengths match the report below: the name has 4 characters (VARCHAR 4) and the telephone
    // number 12 (VARCHAR 12).
    const QString name = QStringLiteral("山田花子");
    const QString phone = QStringLiteral("03-1234-5678");
    // Each value occurs twice, in the parameter list and in the expanded statement, so masking
    // only one of them fails the test. arg() with both values replaces the markers in a single
    // pass. The text starts with a byte order mark, as part of the file.
    const QString errorSql =
        QStringLiteral(
            "\uFEFF【エラー情報】\r\n\r\n2024-05-15 09:00:05\r\n更新できません\r\n--\r\n"
            "【ＳＱＬ情報】\r\n\r\nUPDATE M20 SET M20_NAME = :NAME, M20_TEL = :TEL\r\n--\r\n"
            "【パラメータ情報】\r\n\r\nNAME (VARCHAR 4) = %1\r\nTEL (VARCHAR 12) = %2\r\n"
            "--\r\n【パラメータ展開】\r\n\r\nUPDATE M20 SET M20_NAME = '%1', "
            "M20_TEL = '%2'\r\n--\r\n")
            .arg(name, phone);
    writeFile(programDir.file(QStringLiteral("Error.SQL")), errorSql.toUtf8());
    // The action log repeats the same report, each line stamped.
    QString log;
    // mid(1) drops the byte order mark, and SkipEmptyParts drops the blank lines. In the log the
    // sections are therefore not separated by blank lines and each line starts with a time stamp,
    // so the values have to be found in a different layout than in Error.SQL.
    for (const QString &line : errorSql.mid(1).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        log += QStringLiteral("2024-05-15 09:00:05 ") + line + QStringLiteral("\r\n");
    // An ordinary entry after the report; it must survive, which shows that the removal stops
    // where the report ends.
    log += QStringLiteral("2024-05-15 09:00:06 得意先マスタ 終了\r\n");
    writeFile(logPath, toSjis(log));

    SmtpTestServer server;
    // The log goes in twice, as text for the body and as the Shift-JIS file, so both routes are
    // tested.
    const auto received = sendAndReceive(server, log);
    ASSERT_TRUE(received);
    const ParsedMail mail = parseMail(received->data);
    ASSERT_TRUE(mail.ok) << mail.problem.toStdString();
    // The body, action.log and Error.SQL, in that order; each is decoded below with its own
    // encoding.
    ASSERT_EQ(mail.parts.size(), 3);
    const QStringList sent = {QString::fromUtf8(mail.parts[0].content),
                              fromSjis(mail.parts[1].content),
                              QString::fromUtf8(mail.parts[2].content)};
    for (const QString &text : sent) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.contains(name));
        EXPECT_FALSE(text.contains(phone));
        // Type and length remain and only the value becomes ***, so a wrong size can still be
        // recognised from the mail.
        EXPECT_TRUE(text.contains(QStringLiteral("NAME (VARCHAR 4) = ***")));
        EXPECT_TRUE(text.contains(QStringLiteral("TEL (VARCHAR 12) = ***")));
        // The statement with its placeholders must stay; only the expanded copy is left out.
        EXPECT_TRUE(text.contains(QStringLiteral("UPDATE M20 SET M20_NAME = :NAME")));
        EXPECT_TRUE(text.contains(QStringLiteral("更新できません")));
    }
    EXPECT_TRUE(sent[1].contains(QStringLiteral("得意先マスタ 終了")));
    // The values are removed from what is mailed, not from the files, so both originals are read
    // again after the send.
    EXPECT_TRUE(fromSjis(readFileBytes(logPath)).contains(name)) << "the log on disk is whole";
    EXPECT_TRUE(QString::fromUtf8(readFileBytes(programDir.file(QStringLiteral("Error.SQL"))))
                    .contains(phone));
}

TEST_F(ErrorReportTest, ReadsItsSettingsFromTheIniBesideTheExecutable) {
    SmtpTestServer server;
    QFile::copy(trustedCa(), programDir.file(QStringLiteral("mailca.pem")));
    // The Server entry under [Other] comes first, so a reader that ignored the sections would
    // return wrong.example. The port fills %1, and the next arg() call then fills %2 and %3.
    writeFile(programDir.file(QStringLiteral("vornex.ini")),
              QStringLiteral("[Other]\r\nServer=wrong.example\r\n"
                             "[ErrorReport]\r\nServer=127.0.0.1\r\nPort=%1\r\n"
                             "Account=%2\r\nSupport=%3\r\nCaFile=mailca.pem\r\n")
                  .arg(server.port())
                  .arg(kAccount, kSupport)
                  .toUtf8());

    // Checked before the connection test below, so the reading of the ini is still verified on a
    // machine where the rest is skipped.
    const ErrorReportSettings settings = readErrorReportSettings();
    EXPECT_EQ(settings.server, "127.0.0.1");
    EXPECT_EQ(settings.port, server.port());
    EXPECT_EQ(settings.account, kAccount);
    EXPECT_EQ(settings.support, kSupport);
    // The ini holds only a file name; it must come back as a path in the program's directory.
    EXPECT_EQ(settings.caFile, programDir.file(QStringLiteral("mailca.pem")));

    // The program's own entry point: these settings and the installed credential store.
    if (!IsInternetConnected(false))
        GTEST_SKIP() << "this machine reports no internet connection";
    const auto memory = std::make_shared<MemoryCredentialStore>();
    memory->write(QStringLiteral("mail/") + kAccount, kPassword);
    // Returns the store that was installed before. It is put back directly after the send, ahead
    // of the ASSERT that could leave the test early.
    const auto previous = setCredentialStore(memory);
    sink->answers.push_back(true);
    // Without settings and store as arguments, the call has to find both itself: the ini written
    // above and the installed store.
    EXPECT_TRUE(SendErrorReport(kLogText, logPath));
    setCredentialStore(previous);
    for (const auto &shown : sink->shown)
        if (shown.kind != MessageKind::Question)
            ADD_FAILURE() << "shown: " << shown.text.toStdString();
    ASSERT_EQ(server.messages().size(), 1);
    EXPECT_EQ(server.messages().first().authPassword, kPassword);
}

// Covers an empty value, text, zero, a number above 65535 and a negative one. The ini is rewritten
// on each pass, so the settings must be read afresh on each call.
TEST_F(ErrorReportTest, PortOutsideTheRangeIsTheSubmissionPort) {
    for (const char *port : {"", "abc", "0", "70000", "-5"}) {
        writeFile(programDir.file(QStringLiteral("vornex.ini")),
                  QByteArray("[ErrorReport]\r\nServer=mail.example\r\nPort=") + port + "\r\n");
        EXPECT_EQ(readErrorReportSettings().port, 587) << port;
    }
}

// Texts that are hard to carry in headers survive the trip through the composed message.
struct HeaderCase {
    const char *name;
    QString text;
};
void PrintTo(const HeaderCase &c, std::ostream *os) {
    *os << c.name;
}

// Needs no fixture: the message is composed and parsed in memory, without server or files.
class ComposeMailTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ComposeMailTest, SubjectSenderAndFileNamesReadBackUnchanged) {
    const QString text = GetParam().text;
    MailMessage message;
    message.senderName = text;
    message.senderAddress = "a@b.example";
    message.recipient = "c@d.example";
    message.subject = text;
    // A line with a lone dot ends the data phase in SMTP, so it is a line that could easily be
    // lost; the body must read back with it intact.
    message.body = text + "\r\n.\r\n";
    // The length 3 is given because the data starts with a zero byte, at which a plain literal
    // would end. The second attachment shows that the first one's bytes do not disturb the parts
    // after it.
    message.attachments = {{text, QByteArray("\x00\x01\xff", 3)}, {"plain.txt", "x"}};

    const ParsedMail mail = parseMail(composeMail(message, "vornex_1.0"));
    ASSERT_TRUE(mail.ok) << mail.problem.toStdString();
    EXPECT_EQ(mail.headers.value("subject").toStdString(), text.toStdString());
    EXPECT_EQ(parseAddress(mail.headers.value("from")).name.toStdString(), text.toStdString());
    ASSERT_EQ(mail.parts.size(), 3);
    EXPECT_EQ(QString::fromUtf8(mail.parts[0].content), message.body);
    EXPECT_EQ(mail.parts[1].fileName.toStdString(), text.toStdString());
    EXPECT_EQ(mail.parts[1].content, QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(mail.parts[2].fileName, "plain.txt");
    // Header lines with encoded words stay within the 76 characters mail readers expect.
    for (const QByteArray &line : mail.rawHeaderLines) {
        // Other lines are not held to the limit, since only those with encoded words are bound to
        // 76 characters.
        if (line.contains("=?")) {
            EXPECT_LE(line.size(), 76) << line.toStdString();
        }
    }
}

// SurrogatesAtEveryCut repeats 7 characters 9 times. The first takes two UTF-16 units and 4 bytes
// in UTF-8, the other six 3 bytes each, so 22 bytes per round and 198 in total, too many for one
// encoded word. A cut inside a character would damage it on the way back. QuotesAndSpecials
// contains text that itself looks like an encoded word and must not be decoded as one.
INSTANTIATE_TEST_SUITE_P(
    Texts, ComposeMailTest,
    ::testing::Values(HeaderCase{"Ascii", "[ErrorLog]Vornex Ver.2.24.0.0"},
                      HeaderCase{"Japanese", "山田太郎@事務所PC"},
                      HeaderCase{"LongJapanese",
                                 QString("運転日報の締め処理で異常終了しました").repeated(5)},
                      HeaderCase{"SurrogatesAtEveryCut", QString("𠮷野家の請求書").repeated(9)},
                      HeaderCase{"QuotesAndSpecials", "a \"quoted\" name; =?x?= (c)"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
