// The data module: start, connection and configuration, the SQL error report, in-memory dataset
// helpers and the shutdown writes. The schema steps are in DataModuleSchema.cpp, the control
// settings in ControlSettings.cpp.
#include "DataModule.h"

#include "Backup.h"
#include "Common.h"
#include "ConnectionCheck.h"
#include "Credentials.h"
#include "Errors.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vornex {

TDM *DM = nullptr;

namespace {

const QString kIniName = QStringLiteral("vornex.ini");
// connectThisPc writes the database and user entries with literals of its own, so a change to this
// section, to kDatabaseName or to kIniName has to be made there too.
const QString kDatabase = QStringLiteral("database");
const QString kDatabaseName = QStringLiteral("DatabaseName");
const QString kSystem = QStringLiteral("System");
const QString kReportPath = QStringLiteral("ReportPath");
const QString kDefaultReportPath = QStringLiteral("Report");
const QString kLocalhost = QStringLiteral("Localhost");

// Without a QCoreApplication applicationFilePath cannot be used, so the link of the running
// process is read instead. Only the last suffix is dropped: "vornex.exe" gives "vornex".
QString runningExecutableName() {
    const QString path = QCoreApplication::instance()
                             ? QCoreApplication::applicationFilePath()
                             : QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(path).completeBaseName();
}

// "\r\n" stands first in the pattern, otherwise a Windows line end would count as two breaks and
// add an empty line.
QStringList splitLines(const QString &text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    return text.split(lineBreak);
}

// The characters that can continue an SQL name; expandParameters uses them to see whether a match
// is only the beginning of a longer name.
bool isNameCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// A parameter's type and length as support may read them without its value: the mailed copy
// of the error log keeps this and drops the value.
QString describeParameter(const Value &value) {
    switch (value.type()) {
    case Value::Type::Null:
        return QStringLiteral("NULL");
    case Value::Type::Bool:
        return QStringLiteral("BOOLEAN");
    case Value::Type::Int:
        return QStringLiteral("INTEGER");
    case Value::Type::Double:
        return QStringLiteral("DOUBLE");
    case Value::Type::Decimal:
        return QStringLiteral("NUMERIC");
    case Value::Type::Text:
        return QStringLiteral("VARCHAR %1").arg(value.toString().size());
    case Value::Type::Bytes:
        return QStringLiteral("BLOB %1").arg(value.toBytes().size());
    case Value::Type::Date:
        return QStringLiteral("DATE");
    case Value::Type::Time:
        return QStringLiteral("TIME");
    case Value::Type::DateTime:
        return QStringLiteral("TIMESTAMP");
    }
    return QStringLiteral("?");
}

// Every ":name" of the SQL replaced by the quoted value. Case-sensitive like the report always
// was, but a parameter whose name begins another one's (":ICD" and ":ICD2") only replaces
// itself.
QString expandParameters(QString sql, const QList<db::ParameterValue> &parameters) {
    for (const db::ParameterValue &p : parameters) {
        if (p.name.isEmpty())
            continue; // a "?" of the text itself has no name to replace
        const QString token = QLatin1Char(':') + p.name;
        const QString replacement = QLatin1Char('\'') + p.value.toString() + QLatin1Char('\'');
        qsizetype from = 0;
        // For the token ":ICD" in "A=:ICD and B=:ICD2" the first match is followed by a space and
        // is replaced; the second is followed by "2" and is skipped.
        while ((from = sql.indexOf(token, from)) >= 0) {
            const qsizetype end = from + token.size();
            if (end < sql.size() && isNameCharacter(sql.at(end))) {
                from = end;
                continue;
            }
            sql.replace(from, token.size(), replacement);
            // The search goes on behind the inserted value: a value that contains its own token
            // would otherwise be replaced again without end.
            from += replacement.size();
        }
    }
    return sql;
}

} // namespace

// FDTransaction1 and FDScript1 are built from FDConnection1, so the class must declare the
// connection before them. A failed connection does not make the constructor throw for that reason;
// callers look at ConnectFailure, ServerUnreachable and TerminateRequested afterwards.
TDM::TDM(TDMOptions options)
    : FDTransaction1(FDConnection1.transaction()), FDScript1(FDConnection1),
      programFolder_(options.programDir.isEmpty() ? programDir() : options.programDir),
      executableName_(options.executableName.isEmpty() ? runningExecutableName()
                                                       : options.executableName),
      chooser_(std::move(options.chooser)), lockTimeoutOption_(options.lockTimeoutSeconds) {
    SystemInitialize = true;
    // Must exist before ChangeDB, which uses it without a null check.
    ini = std::make_unique<IniFile>(QDir(programFolder_).filePath(kIniName));
    MyNameIs = GetUserNameEnv() + QLatin1Char('@') + GetComputerNameEnv();
    // A lost attachment is renewed with the configured database and the password of the
    // credential store (the connection does not keep it).
    FDConnection1.setReattachSettings([this] { return settingsFor(databaseParam_); });
    ChangeDB();
}

TDM::~TDM() {
    try {
        shutdown();
    } catch (const std::exception &) {
        // The program calls shutdown() itself to see this; a destructor cannot report it.
    }
}

// With the program folder "/app" and the executable "vornex" this is "/app/vornex.fdb".
QString TDM::DefaultDatabaseName() const {
    return QDir(programFolder_).filePath(executableName_ + QStringLiteral(".fdb"));
}

// `ini` is null once shutdown has run, and the reattach callback can still ask. An entry that is
// present but empty counts as missing.
QString TDM::userName() const {
    const QString user =
        ini ? ini->ReadString(kDatabase, QStringLiteral("UserName"), QStringLiteral("SYSDBA"))
            : QStringLiteral("SYSDBA");
    return user.isEmpty() ? QStringLiteral("SYSDBA") : user;
}

// The password is looked up afresh on each call under the name connectThisPc files it with; when
// the store has none, an empty one is used. A lock timeout from the options wins over the ini
// entry, and 5 seconds apply when neither is given.
db::ConnectionSettings TDM::settingsFor(const QString &database) const {
    db::ConnectionSettings settings;
    settings.database = database;
    settings.user = userName();
    settings.password =
        credentialStore().read(QStringLiteral("database/") + settings.user).value_or(QString());
    settings.lockTimeoutSeconds = lockTimeoutOption_.value_or(
        ini ? ini->ReadInteger(kDatabase, QStringLiteral("LockTimeout"), 5) : 5);
    return settings;
}

namespace {

// A backup cut off while copying leaves the database in backup mode; the program's next start
// ends it.
void endBackupLeftOpen(db::Connection &connection) {
    // Only a DbError is swallowed here. Any other exception goes on to the catch in ChangeDB and
    // counts as a failed start.
    try {
        if (endInterruptedBackup(connection))
            WriteActionLog(
                QStringLiteral("中断されたバックアップのバックアップモードを解除しました"));
    } catch (const db::DbError &e) {
        // The database still opens; the next backup reports the mode in Backupslor.txt.
        WriteActionLogQuietly(QStringLiteral("バックアップモードを解除できません:") + e.text());
    }
}

} // namespace

// Opens the configured database and returns whether a connection stands. The first attempt
// includes the schema check, so a failure in ChkDB is handled like a failed attachment. After that
// a remote database ends the attempt, while a local one goes through makedb and a second open.
// Must not be called after shutdown, which drops `ini`.
bool TDM::ChangeDB() {
    TerminateRequested = false;
    FDConnection1.close();
    RepoPath = ini->ReadString(kSystem, kReportPath, kDefaultReportPath).toLower();
    // The report folder's name in lower case also names this file: "Report" leads to "report.ini"
    // in the program folder.
    ini2 =
        std::make_unique<IniFile>(QDir(programFolder_).filePath(RepoPath + QStringLiteral(".ini")));
    databaseParam_ = ini->ReadString(kDatabase, kDatabaseName, DefaultDatabaseName());

    ConnectFailure.clear();
    bool ready = false;
    try {
        FDConnection1.open(settingsFor(databaseParam_));
        SystemInitialize = false;
        // Stands before ChkDB so that a leftover backup mode is ended before the schema check
        // begins.
        endBackupLeftOpen(FDConnection1);
        ChkDB();
        ready = true;
    } catch (const std::exception &e) {
        // No message: the user meets the file dialog of makedb instead. The log keeps why.
        noteConnectFailure(e);
    }
    ServerUnreachable = false;
    if (ready)
        return true;
    if (db::isRemoteDatabase(databaseParam_)) {
        // A local file in place of the office's server would split the books: the configured
        // server stays, and the program asks the clerk what to do.
        FDConnection1.close();
        // Set for each failure with a remote database, a refused login or a failed schema check
        // included; ConnectFailure holds the actual cause.
        ServerUnreachable = true;
        return false;
    }

    // makedb's answer replaces databaseParam_ and is empty when no database came out of it, so the
    // configured name is kept for the message below.
    const QString configured = databaseParam_;
    databaseParam_ = makedb(databaseParam_);
    if (!databaseParam_.isEmpty()) {
        try {
            FDConnection1.open(settingsFor(databaseParam_));
            // The first attempt left its reason here; it no longer applies once the second one
            // succeeds.
            ConnectFailure.clear();
        } catch (const std::exception &e) {
            noteConnectFailure(e);
        }
    } else if (ConnectFailure.isEmpty()) {
        ConnectFailure =
            QStringLiteral("データベース「%1」を作成できませんでした。").arg(configured);
    }
    if (!FDConnection1.isConnected()) {
        FDConnection1.close();
        // Only the program named "vornex", in whatever case, is asked to end. Under another
        // executable name the caller just gets false.
        if (executableName_.toLower() == QLatin1String("vornex"))
            TerminateRequested = true;
    }
    return FDConnection1.isConnected();
}

// Logs the error and sets ConnectFailure from the most fitting source: the own message of a
// program or database error, the wording of the connection check for a failed attachment, and
// what() for the rest. It names databaseParam_, so it must be called while that still holds the
// database that failed.
void TDM::noteConnectFailure(const std::exception &error) {
    WriteActionLogQuietly(QStringLiteral("データベース接続エラー:") + databaseParam_ +
                          QLatin1Char(' ') + QString::fromUtf8(error.what()));
    const auto *dbError = dynamic_cast<const db::DbError *>(&error);
    if (!dbError) {
        const auto *own = dynamic_cast<const VornexError *>(&error);
        ConnectFailure = own ? own->message() : QString::fromUtf8(error.what());
        return;
    }
    if (dbError->kind() != db::DbErrorKind::ConnectionFailed) {
        ConnectFailure = dbError->message();
        return;
    }
    // Why the attachment failed, in the words of the connection check of the settings.
    db::ConnectionSettings settings = settingsFor(databaseParam_);
    // Building the sentence needs only database and user, so the password is dropped before the
    // settings are handed on.
    settings.password.clear();
    ConnectFailure = db::connectionProblemMessage(db::classifyConnectionProblem(*dbError), settings,
                                                  dbError->text());
}

QString TDM::GetHost(const QString &DB) {
    const QString database = DB.trimmed();
    if (database.isEmpty() || !db::isRemoteDatabase(database))
        return kLocalhost;
    const qsizetype colon = database.indexOf(u':');
    if (database.startsWith(u'[')) {
        const qsizetype close = database.indexOf(u']');
        return close > 1 ? database.mid(1, close - 1) : kLocalhost;
    }
    if (colon >= 0 && database.mid(colon, 3) == QLatin1String("://")) {
        // "inet://host:3050/path": the authority between "//" and the path.
        const QString rest = database.mid(colon + 3);
        const qsizetype slash = rest.indexOf(u'/');
        const QString authority = slash < 0 ? rest : rest.left(slash);
        return authority.isEmpty() ? kLocalhost : authority;
    }
    return database.left(colon);
}

// Returns the folder as it is spelled on disk, while RepoPath keeps the lower-case form: with
// "Report" configured and present, RepoPath is "report" and the result "Report". When no folder
// matches, the default name is returned without a check that it exists.
QString TDM::GetRepoPath() {
    RepoPath = ini->ReadString(kSystem, kReportPath, kDefaultReportPath).toLower();
    if (RepoPath.isEmpty())
        return kDefaultReportPath;
    const QDir dir(programFolder_);
    if (QFileInfo(dir.filePath(RepoPath)).isDir())
        return RepoPath;
    // The name is kept in lower case, which a case-sensitive file system does not forgive: find
    // the folder as it is spelled.
    const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &folder : folders) {
        if (folder.compare(RepoPath, Qt::CaseInsensitive) == 0)
            return folder;
    }
    return kDefaultReportPath;
}

// Names database and user but not the password, since the list is meant for a log.
QStringList TDM::ConnectionParamsForLog() const {
    return {QStringLiteral("DriverID=FB"), QStringLiteral("Database=") + databaseParam_,
            QStringLiteral("User_Name=") + userName(), QStringLiteral("CharacterSet=SJIS_0208")};
}

// For a statement that still holds the SQL that failed. Once it has been given other SQL, the
// overload taking the DbError has to be used, because the error carries its own copy.
void TDM::SqlLogOutput(const db::Statement &sq, const QString &s) {
    SqlLogOutput(sq.sql(), sq.parameters(), s);
}

void TDM::SqlLogOutput(const db::DbError &error, const QString &s) {
    SqlLogOutput(error.sql(), error.parameters(), s);
}

// Builds one report and writes it twice: Error.SQL holds just the latest error, while the action
// log receives the same lines between two rules. If the file cannot be opened, the log still gets
// the report.
void TDM::SqlLogOutput(const QString &sql, const QList<db::ParameterValue> &parameters,
                       const QString &s) {
    const QString separator = QStringLiteral("--");
    QStringList lines;
    lines << QStringLiteral("【エラー情報】") << QString();
    lines << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    lines << splitLines(s);
    lines << separator;
    lines << QStringLiteral("【ＳＱＬ情報】") << QString();
    lines << splitLines(sql);
    lines << separator;
    lines << QStringLiteral("【パラメータ情報】") << QString();
    // The three texts go into one arg call because chained calls would also replace a "%2" or "%3"
    // that occurs inside a name or value.
    for (const db::ParameterValue &p : parameters)
        lines << QStringLiteral("%1 (%2) = %3")
                     .arg(p.name, describeParameter(p.value), p.value.toString());
    lines << separator;
    lines << QStringLiteral("【パラメータ展開】") << QString();
    lines << splitLines(expandParameters(sql, parameters));
    lines << separator;

    QFile file(QDir(programFolder_).filePath(QStringLiteral("Error.SQL")));
    if (openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The UTF-8 byte order mark lets Windows editors recognise the encoding of the Japanese
        // text.
        QByteArray bytes("\xEF\xBB\xBF");
        for (const QString &line : std::as_const(lines))
            bytes += line.toUtf8() + "\r\n";
        file.write(bytes);
        file.close();
    }

    const QString rule(50, u'=');
    WriteActionLogQuietly(rule);
    WriteActionLogQuietly(QStringLiteral("-- SQL ERROR --"));
    for (const QString &line : std::as_const(lines))
        WriteActionLogQuietly(line);
    WriteActionLogQuietly(rule);
}

// Prepares CDS2 to take rows of CDS1. The layout is copied only while CDS2 has no columns, so one
// that was set up before stays as it is; the rows are cleared in either case.
void TDM::CDS_INIT(const DataSet &CDS1, DataSet &CDS2) {
    if (CDS2.columnCount() == 0) {
        DataSet layout;
        for (const Column &source : CDS1.columns()) {
            Column column;
            column.name = source.name;
            switch (source.type) {
            case Value::Type::Text:
                column.type = Value::Type::Text;
                column.size = source.size;
                break;
            // Decimals become doubles in the copy, and CDS_COPY converts the values to match.
            case Value::Type::Double:
            case Value::Type::Decimal:
                column.type = Value::Type::Double;
                break;
            default:
                column.type = source.type;
                break;
            }
            layout.addColumn(column);
        }
        CDS2 = layout;
    }
    CDS2.clearRows();
}

// Appends the rows of CDS1 to CDS2, pairing columns by position and not by name; surplus columns
// on either side are left out. The two must be different objects: the row count is read again on
// each pass, so a set appended to itself would never reach its end.
void TDM::CDS_COPY(const DataSet &CDS1, DataSet &CDS2) {
    const int columns = std::min(CDS1.columnCount(), CDS2.columnCount());
    for (int r = 0; r < CDS1.rowCount(); ++r) {
        const int row = CDS2.appendRow();
        for (int c = 0; c < columns; ++c) {
            const Value &v = CDS1.value(r, c);
            // A null stays null instead of turning into 0; a decimal 12.50 goes into a double
            // column as 12.5.
            if (CDS2.column(c).type == Value::Type::Double && !v.isNull() &&
                v.type() != Value::Type::Double)
                CDS2.setValue(row, c, Value(v.toDouble()));
            else
                CDS2.setValue(row, c, v);
        }
    }
}

void TDM::shutdown() {
    if (shutDown_)
        return;
    // Set before the work, so that a call after a failed one, such as the destructor's, returns at
    // once instead of trying the writes again.
    shutDown_ = true;
    // Its destructor drops both ini objects on each way out from here, also when a write throws.
    // From then on userName and settingsFor run on their built-in defaults.
    struct Release {
        TDM *dm;
        ~Release() {
            dm->ini.reset();
            dm->ini2.reset();
        }
    } release{this};
    if (!ini)
        return;
    // Each entry is read with its default and written back, so the file names the values in use
    // even where they were never set. An existing Server entry is kept; GetHost supplies it only
    // when it is missing.
    const QString database = ini->ReadString(kDatabase, kDatabaseName, DefaultDatabaseName());
    ini->WriteString(kDatabase, kDatabaseName, database);
    const QString server = ini->ReadString(kDatabase, QStringLiteral("Server"), GetHost(database));
    ini->WriteString(kDatabase, QStringLiteral("Server"), server);
    const QString reportPath = ini->ReadString(kSystem, kReportPath, kDefaultReportPath);
    ini->WriteString(kSystem, kReportPath, reportPath);
    ini->WriteString(QStringLiteral("User"), QStringLiteral("User@Host"), MyNameIs);
    ini->WriteString(QStringLiteral("User"), QStringLiteral("LastAccess"),
                     QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
}

} // namespace vornex
