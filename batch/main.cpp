// vornex-batch: the program's database work without a window - create a database, fill it with
// demo data, run the billing calculation and the data carry-over, back up, export a master,
// import the postcode table.
// Messages that the program would show in boxes go to stderr. Exit codes: 0 success, 1 failure,
// 2 usage error.

#include "Backup.h"
#include "BatchSession.h"
#include "Common.h"
#include "ConnectionCheck.h"
#include "Credentials.h"
#include "DM_Busyo.h"
#include "DM_Hacyakuchi.h"
#include "DM_Musen.h"
#include "DM_Tokuisaki.h"
#include "DM_Untensya.h"
#include "DataModule.h"
#include "DatedUpgrades.h"
#include "DbError.h"
#include "DemoData.h"
#include "Errors.h"
#include "IniFile.h"
#include "InvoicePrint.h"
#include "KeychainCredentials.h"
#include "Kurikoshi.h"
#include "MessageSink.h"
#include "Queries.h"
#include "RideImport.h"
#include "SeikyuKeisan.h"
#include "ServerSetup.h"
#include "ZipNoKensaku.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

#include <functional>
#include <memory>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace vornex::batch {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

void writeTo(std::FILE *stream, const QString &text) {
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
void out(const QString &text) {
    writeTo(stdout, text);
}
void err(const QString &text) {
    writeTo(stderr, text);
}

// Message boxes of the records and the data module, as lines on stderr; questions answer No,
// since nobody is there to answer them.
class StderrMessageSink final : public MessageSink {
public:
    bool show(MessageKind kind, const QString &text) override {
        static const char *const prefixes[] = {"[情報 info] ", "[エラー error] ", "[警告 warning] ",
                                               "[確認 question: No] "};
        QString flat = text;
        flat.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        err(QString::fromUtf8(prefixes[int(kind)]) + flat);
        return false;
    }
};

// A mistake in the command line: the message, then a pointer to the help.
struct UsageError {
    QString message;
};

const QString kHelp = QStringLiteral(
    "vornex-batch - Vornex のコマンドライン版 (the command-line companion of Vornex)\n"
    "\n"
    "使い方 Usage: vornex-batch [--database DB] COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  create-db [PATH]\n"
    "      データベースを作成します。実行ファイルと同じフォルダのスキーマスクリプトを使います。\n"
    "      Creates a database with the schema scripts beside the executable, as the program's\n"
    "      first start does, and names it in vornex.ini. PATH: default the program's database.\n"
    "  demo [--vehicles N] [--months M] [--seed S] [--month YYYY-MM]\n"
    "      空のデータベースにデモデータを作成します。Fills an empty database with generated\n"
    "      demo data: N vehicles (10), M months (1) from YYYY-MM (this month), seed S (1).\n"
    "  billing YYYY-MM-DD\n"
    "      請求計算。Runs the billing calculation for that date (usually a month's last day).\n"
    "  carry-over [--as-of YYYY-MM-DD] [--editblock N] --yes\n"
    "      データ繰越。Archives and purges the data older than the cut-off: the first day of\n"
    "      the month N months (the setting \"editblock\") before the month of --as-of (today).\n"
    "      Without --yes it only prints the question and changes nothing.\n"
    "  backup [FILE]\n"
    "  backup --rotation\n"
    "      バックアップ。Backs the database up to FILE (a bare name goes beside the database;\n"
    "      default: a name with the time), or makes the numbered generations\n"
    "      \"dbbackup(1).fbk\"... beside the database as the program's exit does.\n"
    "  restore FILE\n"
    "      リストア。Puts the backup FILE back as the database: a file cut short or that is no\n"
    "      backup is refused with the database untouched; the database as it was is kept as\n"
    "      \"<database>.before-restore\". Close the program on every PC first.\n"
    "  invoices YYYY-MM FOLDER\n"
    "      請求書をPDFで出力します。Brings the month's invoices up to date as the invoice list\n"
    "      does when it opens (the billing calculation for the month's last day), then writes\n"
    "      each invoice closing in that month as its own PDF into FOLDER, named\n"
    "      \"<code>_<customer>_<YYYY-MM>.pdf\". The invoices are issued as printing issues them:\n"
    "      each balance is carried into the customer's next invoice and the invoice is marked\n"
    "      printed.\n"
    "  export-csv TABLE FILE\n"
    "      マスタをCSVに出力します。Writes a master table (M10, M20, M30, M40 or M50) to FILE.\n"
    "  import-rides FILE [--profile NAME] [--dry-run] [--skip-faulty]\n"
    "      乗車データ取込。Checks the credit rides of a meter or dispatch CSV FILE (UTF-8 or\n"
    "      Shift-JIS; columns as the profile NAME of \"vornex.ini\", section\n"
    "      \"RideImport.NAME\", default \"標準\") and writes them as daily reports. Problems are\n"
    "      listed with their file lines and nothing is written while one remains, unless\n"
    "      --skip-faulty leaves the faulty rows out. Rides already in the database are not\n"
    "      written again. --dry-run checks and lists the reports only.\n"
    "  import-postcodes FILE\n"
    "      郵便番号データを取り込みます。Replaces the postcode table beside the executable with\n"
    "      the postal service's national file FILE (KEN_ALL.CSV, Shift-JIS). Needs no database.\n"
    "  server-setup [--folder DIR] [--user NAME] [--from FILE] [--listen ADDRESS] [--port N]\n"
    "               [--host-name NAME] [--config FILE] [--admin-password-file FILE|-]\n"
    "               [--owner NAME] [--owner-password-file FILE] [--backup-folder DIR]\n"
    "               [--server SERVER] [--os-user NAME] [--new-password] [--no-service]\n"
    "      事務所のサーバーを設定します（サーバーのパソコンで root が実行）。Sets up the office\n"
    "      server on Debian 12: installs and enables firebird3.0-server when missing, creates\n"
    "      the program's database user NAME (VORNEX) with a generated password, creates the\n"
    "      database DIR/vornex.fdb (DIR: /var/lib/vornex) owned by the owner, or moves FILE\n"
    "      there, requires encrypted traffic and listens on ADDRESS (every address) port N\n"
    "      (3050) in FILE of --config (/etc/firebird/3.0/firebird.conf). SYSDBA's password is\n"
    "      read from --admin-password-file (/etc/firebird/3.0/SYSDBA.password; \"-\": standard\n"
    "      input). The generated password is shown once and saved nowhere. A second run changes\n"
    "      nothing. --no-service skips the package and systemctl steps.\n"
    "      The database belongs to the owner NAME of --owner (VORNEX_OWNER), whose generated\n"
    "      password is kept in --owner-password-file (/etc/vornex/owner.password, root only);\n"
    "      the program's user may only read and write the program's tables and run its\n"
    "      procedures. Firebird opens databases in DIR only (DatabaseAccess). An office set up\n"
    "      by an earlier set-up (the program's user owning the database) is moved to the owner,\n"
    "      its data kept. --backup-folder DIR (/var/backups/vornex): the server's backups,\n"
    "      made every night at 22:30 by server-backup from /etc/cron.d/vornex-backup (written\n"
    "      by the set-up, but not with --no-service).\n"
    "  server-upgrade [--folder DIR] [--server SERVER] [--owner NAME] [--user NAME]\n"
    "                 [--owner-password-file FILE] [--backup-folder DIR]\n"
    "      サーバーのデータベースを更新します（サーバーのパソコンで root が実行）。Applies the\n"
    "      dated upgrades to the office database as its owner, each after a backup into the\n"
    "      backup folder, then gives the program's user its rights on new tables. Exit 1 when an\n"
    "      upgrade is still missing.\n"
    "  server-backup [--folder DIR] [--server SERVER] [--owner NAME]\n"
    "                [--owner-password-file FILE] [--backup-folder DIR] [--keep N]\n"
    "      サーバーでバックアップします（サーバーのパソコンで root が実行、cron から毎晩）。\n"
    "      A logical copy of the office database by its owner into the backup folder as\n"
    "      \"vornex-<date>-<time>.fbk\", owned by root; the newest N (14) are kept.\n"
    "  connect DATABASE --user NAME\n"
    "      このパソコンをサーバーのデータベースにつなぎます。Tries DATABASE (\"host:/path\") as\n"
    "      user NAME with the password typed at the prompt (or one line of standard input);\n"
    "      when it works, names it in vornex.ini and files the password in the credential\n"
    "      store. Says what is wrong when it fails, and whether the traffic is encrypted.\n"
    "  help, --help\n"
    "      この説明。This text.\n"
    "  --version\n"
    "      バージョン。The version.\n"
    "\n"
    "Global option:\n"
    "  --database DB\n"
    "      データベースファイルまたは接続文字列 (\"host:/path/x.fdb\")。Without it the database "
    "of\n"
    "      \"vornex.ini\" beside the executable is used, as by the program.\n"
    "\n"
    "終了コード Exit codes: 0 成功 success, 1 失敗 failure, 2 使い方の誤り usage error.\n"
    "Failed statements are reported in \"Error.SQL\" beside the executable; the log of the last\n"
    "run is \"vornex-batch.log\".");

// The options of one command: which take a value, which are flags, how many positional
// arguments it accepts.
struct CommandSyntax {
    QSet<QString> valueOptions;
    QSet<QString> flags;
    int minPositional = 0;
    int maxPositional = 0;
};

struct ParsedCommand {
    QMap<QString, QString> values;
    QSet<QString> flags;
    QStringList positional;
};

ParsedCommand parseCommand(const QString &command, const QStringList &args,
                           const CommandSyntax &syntax) {
    ParsedCommand parsed;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (!arg.startsWith(QLatin1String("--")) || arg == QLatin1String("--")) {
            parsed.positional << arg;
            continue;
        }
        QString name = arg;
        std::optional<QString> value;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
        }
        if (syntax.flags.contains(name)) {
            if (value)
                throw UsageError{QStringLiteral("%1 %2 に値は指定できません (takes no value)")
                                     .arg(command, name)};
            parsed.flags.insert(name);
        } else if (syntax.valueOptions.contains(name)) {
            if (!value) {
                if (i + 1 >= args.size())
                    throw UsageError{QStringLiteral("%1 %2 の値がありません (needs a value)")
                                         .arg(command, name)};
                value = args.at(++i);
            }
            parsed.values.insert(name, *value);
        } else {
            throw UsageError{
                QStringLiteral("%1 に不明なオプション %2 (unknown option)").arg(command, arg)};
        }
    }
    if (parsed.positional.size() < syntax.minPositional ||
        parsed.positional.size() > syntax.maxPositional)
        throw UsageError{QStringLiteral("%1 の引数の数が違います (wrong number of arguments: %2)")
                             .arg(command)
                             .arg(parsed.positional.size())};
    return parsed;
}

QDate parseDate(const QString &what, const QString &text) {
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!form.match(text).hasMatch() || !date.isValid())
        throw UsageError{QStringLiteral("%1 の日付が正しくありません (expected YYYY-MM-DD): %2")
                             .arg(what, text)};
    return date;
}

QDate parseMonth(const QString &what, const QString &text) {
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}$"));
    const QDate date =
        QDate::fromString(text + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    if (!form.match(text).hasMatch() || !date.isValid())
        throw UsageError{
            QStringLiteral("%1 の年月が正しくありません (expected YYYY-MM): %2").arg(what, text)};
    return date;
}

long long parseWhole(const QString &what, const QString &text, long long min, long long max) {
    bool ok = false;
    const long long value = text.toLongLong(&ok);
    if (!ok || value < min || value > max)
        throw UsageError{QStringLiteral("%1 は %2 から %3 の整数です (a whole number): %4")
                             .arg(what)
                             .arg(min)
                             .arg(max)
                             .arg(text)};
    return value;
}

// The database must be open for every command but create-db.
bool requireConnected(TDM &dm, const BatchSession &session) {
    if (dm.FDConnection1.isConnected())
        return true;
    err(QStringLiteral("データベースに接続できません (cannot open the database): ") +
        session.databaseName());
    // Why: the file is missing, another program holds it, the server does not answer.
    if (!dm.ConnectFailure.isEmpty())
        err(dm.ConnectFailure);
    return false;
}

QString absoluteIfLocal(const QString &database) {
    if (db::isRemoteDatabase(database))
        return database;
    return QFileInfo(database).absoluteFilePath();
}

// --- Commands -------------------------------------------------------------------------------

int createDb(BatchSession &session, const ParsedCommand &args) {
    const QString target = absoluteIfLocal(args.positional.isEmpty() ? session.databaseName()
                                                                     : args.positional.first());
    const bool remote = db::isRemoteDatabase(target);
    if (!remote && QFileInfo::exists(target)) {
        err(QStringLiteral("既に存在します。上書きしません (exists already, not overwritten): ") +
            target);
        return kFailure;
    }
    QStringList missing;
    for (const QString &script :
         {QStringLiteral("make_table.sql"), QStringLiteral("make_index.sql"),
          QStringLiteral("make_view.sql"), QStringLiteral("make_procedure.sql")}) {
        if (session.scriptPath(script).isEmpty())
            missing << script;
    }
    if (!missing.isEmpty()) {
        err(QStringLiteral("スキーマスクリプトがありません (schema scripts missing beside the "
                           "executable): ") +
            missing.join(QStringLiteral(", ")));
        return kFailure;
    }

    // As at the program's first start: when the configured database cannot be opened the data
    // module asks for a file and creates it; otherwise it is asked here.
    auto chooser = std::make_shared<FixedDatabaseChooser>(target);
    TDM &dm = session.open(chooser);
    QString created = dm.DatabaseParam();
    if (!chooser->asked())
        created = dm.makedb(target);
    if (created != target || !dm.FDConnection1.isConnected() ||
        dm.FDConnection1.database() != target) {
        err(QStringLiteral("データベースを作成できませんでした (could not create): ") + target);
        return kFailure;
    }
    // The script runs report their errors only to the log: check what they should have made.
    try {
        for (const QString &sql : {QStringLiteral("SELECT count(*) FROM M10V"),
                                   QStringLiteral("SELECT count(*) FROM T40V"),
                                   QStringLiteral("SELECT count(*) FROM T40b")})
            db::Statement(dm.FDConnection1, sql).singleValue();
        db::Statement procedure(dm.FDConnection1,
                                QStringLiteral("SELECT count(*) FROM RDB$PROCEDURES "
                                               "WHERE RDB$PROCEDURE_NAME = 'INCICD'"));
        if (procedure.singleValue().toInt() != 1)
            throw VornexError(QStringLiteral("INCICD がありません (procedure INCICD missing)"));
    } catch (const std::exception &e) {
        err(QStringLiteral(
                "スキーマが不完全です (the schema is incomplete, see vornex-batch.log): ") +
            QString::fromUtf8(e.what()));
        return kFailure;
    }
    out(QStringLiteral("データベースを作成しました (created): ") + target);
    return kSuccess;
}

int demoData(BatchSession &session, const ParsedCommand &args) {
    demo::DemoPlan plan;
    if (args.values.contains(QStringLiteral("--vehicles")))
        plan.vehicles = int(parseWhole(QStringLiteral("--vehicles"),
                                       args.values[QStringLiteral("--vehicles")], 1, 999));
    if (args.values.contains(QStringLiteral("--months")))
        plan.months = int(parseWhole(QStringLiteral("--months"),
                                     args.values[QStringLiteral("--months")], 1, 120));
    if (args.values.contains(QStringLiteral("--seed")))
        plan.seed = quint32(parseWhole(QStringLiteral("--seed"),
                                       args.values[QStringLiteral("--seed")], 0, 0xFFFFFFFFLL));
    if (args.values.contains(QStringLiteral("--month")))
        plan.firstMonth =
            parseMonth(QStringLiteral("--month"), args.values[QStringLiteral("--month")]);

    TDM &dm = session.open();
    if (!requireConnected(dm, session))
        return kFailure;
    // The generator writes into an empty company only.
    for (const QString &view :
         {QStringLiteral("M10V"), QStringLiteral("M20V"), QStringLiteral("M30V"),
          QStringLiteral("M40V"), QStringLiteral("M50V"), QStringLiteral("T10V"),
          QStringLiteral("T20V")}) {
        db::Statement count(dm.FDConnection1, QStringLiteral("SELECT count(*) FROM ") + view);
        if (count.singleValue().toInt() != 0) {
            err(QStringLiteral("データが既にあります。デモデータは空のデータベースにだけ作成します "
                               "(the database holds data already: %1)")
                    .arg(view));
            return kFailure;
        }
    }
    int lastPercent = -1;
    const demo::DemoCounts counts =
        demo::GenerateDemoData(plan, [&lastPercent](int done, int total) {
            const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
            if (percent / 10 != lastPercent / 10) {
                lastPercent = percent;
                err(QStringLiteral("デモデータ作成中 (generating) %1%").arg(percent));
            }
        });
    out(QStringLiteral(
            "デモデータを作成しました (demo data written): 部署 departments %1, "
            "運転者 drivers %2, 車両 vehicles %3, 発着地 places %4, 得意先 customers %5, "
            "日報 reports %6, 明細 lines %7, 入金 payments %8")
            .arg(counts.departments)
            .arg(counts.drivers)
            .arg(counts.vehicles)
            .arg(counts.places)
            .arg(counts.customers)
            .arg(counts.reports)
            .arg(counts.lines)
            .arg(counts.payments));
    return kSuccess;
}

int billing(BatchSession &session, const ParsedCommand &args) {
    const QDate date = parseDate(QStringLiteral("billing"), args.positional.first());
    TDM &dm = session.open();
    if (!requireConnected(dm, session))
        return kFailure;
    // The calculation passes over a selection it cannot read (Error.SQL) and would report a
    // database without its tables as billed: make sure they are there first.
    for (const QString &view : {QStringLiteral("M10V"), QStringLiteral("T11V"),
                                QStringLiteral("T20V"), QStringLiteral("T40V")}) {
        try {
            db::Statement(dm.FDConnection1, QStringLiteral("SELECT count(*) FROM ") + view)
                .singleValue();
        } catch (const db::DbError &e) {
            err(QStringLiteral("データベースの構成が不完全です (the database lacks %1): ")
                    .arg(view) +
                e.text());
            return kFailure;
        }
    }
    QString lastTitle;
    TSeikyuKeisan calculation([&lastTitle](const SeikyuKeisanProgress &progress) {
        if (!progress.stepTitle.isEmpty() && progress.stepTitle != lastTitle) {
            lastTitle = progress.stepTitle;
            err(progress.stepTitle);
        }
    });
    if (!calculation.SeikyuuDataKeisann(date)) {
        if (!calculation.FailureMessage().isEmpty())
            err(calculation.FailureMessage());
        err(QStringLiteral("請求計算に失敗しました。変更は取り消されました (billing failed and was "
                           "rolled back; see Error.SQL)"));
        return kFailure;
    }
    if (calculation.WaitedForOtherRun())
        err(QStringLiteral("他の端末の請求計算が終わるのを待ってから計算しました (waited for "
                           "another PC's billing run)"));
    db::Statement count(dm.FDConnection1, QStringLiteral("SELECT count(*) FROM T40V"));
    out(QStringLiteral("請求計算が完了しました (billing done) %1: 請求書 live invoices %2")
            .arg(date.toString(Qt::ISODate))
            .arg(count.singleValue().toInt()));
    return kSuccess;
}

int carryOver(BatchSession &session, const ParsedCommand &args) {
    const QDate asOf =
        args.values.contains(QStringLiteral("--as-of"))
            ? parseDate(QStringLiteral("--as-of"), args.values[QStringLiteral("--as-of")])
            : QDate::currentDate();
    std::optional<double> editblock;
    if (args.values.contains(QStringLiteral("--editblock"))) {
        bool ok = false;
        const double value = args.values[QStringLiteral("--editblock")].toDouble(&ok);
        if (!ok || value < 0 || value > 1200)
            throw UsageError{
                QStringLiteral("--editblock は 0 以上の月数です (months, 0 or more): ") +
                args.values[QStringLiteral("--editblock")]};
        editblock = value;
    }
    TDM &dm = session.open();
    if (!requireConnected(dm, session))
        return kFailure;
    const QDate cutoff = KurikoshiCutoff(asOf, editblock ? *editblock : KurikoshiEditBlock());
    QString question = KurikoshiQuestion(cutoff);
    question.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out(question);
    if (!args.flags.contains(QStringLiteral("--yes"))) {
        err(QStringLiteral("--yes がないため実行しません。何も変更していません (not run without "
                           "--yes; nothing changed)"));
        return kFailure;
    }
    const bool done = DataKurikoshi(
        cutoff, [](int step) { err(QStringLiteral("データ繰越 (carry-over) %1/16").arg(step)); });
    if (!done) {
        err(QStringLiteral(
            "データ繰越に失敗しました。変更は取り消されました (the carry-over failed "
            "and was rolled back; see Error.SQL)"));
        return kFailure;
    }
    out(QStringLiteral("データ繰越が完了しました (carry-over done): ") +
        cutoff.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("より前 (before)"));
    return kSuccess;
}

int backup(BatchSession &session, const ParsedCommand &args) {
    const bool rotation = args.flags.contains(QStringLiteral("--rotation"));
    if (rotation && !args.positional.isEmpty())
        throw UsageError{QStringLiteral("backup --rotation にファイル名は指定できません (no FILE "
                                        "with --rotation)")};
    TDM &dm = session.open();
    if (!requireConnected(dm, session))
        return kFailure;
    // DataBackup reports a failing backup only by "Backupslor.txt": watch for a new one.
    const QString report =
        QDir(session.dataModuleFolder()).filePath(QStringLiteral("Backupslor.txt"));
    const QDateTime reportBefore = QFileInfo(report).lastModified();
    const bool reportExisted = QFileInfo::exists(report);
    const QString file =
        rotation ? BackupRotation(dm)
                 : dm.DataBackup(args.positional.isEmpty() ? QString() : args.positional.first());
    const QFileInfo reportAfter(report);
    const bool failed =
        reportAfter.exists() && (!reportExisted || reportAfter.lastModified() != reportBefore);
    const ServiceTarget target = serviceTargetFor(dm.DatabaseParam());
    if (failed || (target.embedded && !QFileInfo::exists(file))) {
        err(QStringLiteral("バックアップに失敗しました (backup failed; see Backupslor.txt): ") +
            file);
        return kFailure;
    }
    out(QStringLiteral("バックアップしました (backed up): ") + file);
    return kSuccess;
}

int restore(BatchSession &session, const ParsedCommand &args) {
    const QString file = QFileInfo(args.positional.at(0)).absoluteFilePath();
    TDM &dm = session.open();
    // DataRestore tells why it failed through the message sink (standard error here).
    if (!dm.DataRestore(file)) {
        err(QStringLiteral("リストアに失敗しました (restore failed): ") + file);
        return kFailure;
    }
    out(QStringLiteral("リストアしました (restored): ") + file + QStringLiteral(" -> ") +
        dm.DatabaseParam());
    return kSuccess;
}

int exportCsv(BatchSession &session, const ParsedCommand &args) {
    const QString table = args.positional.at(0).toUpper();
    const QString file = QFileInfo(args.positional.at(1)).absoluteFilePath();
    using Factory = std::function<std::unique_ptr<TTblRec>()>;
    const QMap<QString, Factory> masters = {
        {QStringLiteral("M10"), [] { return std::make_unique<TTokuisakiRec>(); }},
        {QStringLiteral("M20"), [] { return std::make_unique<TBusyoRec>(); }},
        {QStringLiteral("M30"), [] { return std::make_unique<TUntensyaRec>(); }},
        {QStringLiteral("M40"), [] { return std::make_unique<THacyakuchiRec>(); }},
        {QStringLiteral("M50"), [] { return std::make_unique<TMusenRec>(); }},
    };
    if (!masters.contains(table))
        throw UsageError{
            QStringLiteral("export-csv のテーブルは M10, M20, M30, M40, M50 のどれかです "
                           "(a master table): ") +
            args.positional.at(0)};
    TDM &dm = session.open();
    if (!requireConnected(dm, session))
        return kFailure;
    masters.value(table)()->csvdata(file);
    db::Statement count(dm.FDConnection1, QStringLiteral("SELECT count(*) FROM %1V").arg(table));
    out(QStringLiteral("%1 を出力しました (exported %2 rows): %3")
            .arg(table)
            .arg(count.singleValue().toInt())
            .arg(file));
    return kSuccess;
}

// The invoices of a month as PDF files, issued as the invoice list's print issues them.
int invoices(BatchSession &session, const ParsedCommand &args) {
    const QDate month = parseMonth(QStringLiteral("invoices"), args.positional.at(0));
    const QDate last(month.year(), month.month(), month.daysInMonth());
    const QString folder = QFileInfo(args.positional.at(1)).absoluteFilePath();
    TDM &dm = session.open();
    if (!requireConnected(dm, session))
        return kFailure;
    TSeikyuKeisan calculation;
    if (!calculation.SeikyuuDataKeisann(last)) {
        if (!calculation.FailureMessage().isEmpty())
            err(calculation.FailureMessage());
        err(QStringLiteral("請求計算に失敗しました。変更は取り消されました (billing failed and was "
                           "rolled back; see Error.SQL)"));
        return kFailure;
    }
    const DataSet list = query::InvoiceList(QDate(month.year(), month.month(), 1), last);
    QList<double> codes;
    for (int r = 0; r < list.rowCount(); ++r)
        codes << list.value(r, 0).toDouble();
    if (const QString warning = invoice::QualifiedInvoiceWarning(); !warning.isEmpty())
        err(QStringLiteral("注意 (warning): ") + warning);
    const QStringList files =
        invoice::WriteInvoiceFiles(codes, month, folder, invoice::InvoiceTemplate());
    for (const QString &file : files)
        out(file);
    out(QStringLiteral("請求書を出力しました (invoices written) %1: %2")
            .arg(month.toString(QStringLiteral("yyyy-MM")))
            .arg(files.size()));
    return kSuccess;
}

// The postal service's national file becomes the postcode table of the program folder; the old
// table stays when the file cannot be read.
int importPostcodes(BatchSession &session, const ParsedCommand &args) {
    const QString source = QFileInfo(args.positional.at(0)).absoluteFilePath();
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("ファイルを読めません (cannot read): ") + source);
        return kFailure;
    }
    const QString table = QDir(session.programFolder()).filePath(kPostcodeTableFile);
    try {
        const int written = WritePostcodeTable(table, ParseKenAll(file.readAll()));
        out(QStringLiteral("郵便番号データを取り込みました (%1 postcodes): %2")
                .arg(written)
                .arg(table));
        return kSuccess;
    } catch (const PostcodeTableError &e) {
        err(e.message());
        return kFailure;
    }
}

// The credit rides of a meter or dispatch file checked, listed and written as daily reports.
int importRides(BatchSession &session, const ParsedCommand &args) {
    const QString source = QFileInfo(args.positional.at(0)).absoluteFilePath();
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("ファイルを読めません (cannot read): ") + source);
        return kFailure;
    }
    const QByteArray content = file.readAll();
    TDM &dm = session.open();
    if (!requireConnected(dm, session))
        return kFailure;
    try {
        const rides::Profile profile =
            rides::LoadProfile(*dm.ini, args.values.value(QStringLiteral("--profile")));
        const rides::CheckResult check = rides::CheckRides(content, profile, QDate::currentDate());
        for (const rides::Problem &p : check.problems)
            err(QStringLiteral("%1行目: %2").arg(p.line).arg(p.message));
        for (const rides::PlannedReport &r : check.reports)
            out(QStringLiteral("日報 %1 運転者%2 無線%3 車両%4: %5件")
                    .arg(r.date.toString(QStringLiteral("yyyy/MM/dd")), r.driver, r.radio,
                         r.vehicle)
                    .arg(r.rides.size()));
        out(rides::Summary(check));
        const bool skipFaulty = args.flags.contains(QStringLiteral("--skip-faulty"));
        if (!check.ok() && !skipFaulty) {
            err(QStringLiteral(
                "誤りがあるため取り込みませんでした (nothing written; fix the file or "
                "use --skip-faulty)"));
            return kFailure;
        }
        if (args.flags.contains(QStringLiteral("--dry-run")))
            return kSuccess;
        const rides::ImportResult result = rides::ImportRides(check, skipFaulty);
        out(rides::Summary(result));
        return kSuccess;
    } catch (const db::DbError &e) {
        // Before VornexError, which it derives from: the database's own text follows the
        // clerk's message.
        err(QStringLiteral("データベースエラー (database error): ") + e.message() +
            QLatin1Char('\n') + e.text());
        return kFailure;
    } catch (const VornexError &e) {
        err(e.message());
        return kFailure;
    }
}

// A secret typed at a prompt without echo, or one line of standard input when that is not a
// terminal. Never taken from the command line, where other users could read it (ps).
std::optional<QString> readSecret(const QString &prompt) {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal) {
        writeTo(stderr, prompt);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = bool(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        writeTo(stderr, QString());
    }
    if (!got)
        return std::nullopt;
    QString secret = QString::fromStdString(line);
    if (secret.endsWith(u'\r'))
        secret.chop(1);
    return secret;
}

// The value of option `name` into `target` when it was given; `target` keeps its default else.
void optionValue(const ParsedCommand &args, const char *name, QString &target) {
    const QString key = QString::fromLatin1(name);
    if (args.values.contains(key))
        target = args.values.value(key);
}

int serverSetup(BatchSession &session, const ParsedCommand &args) {
    setup::ServerSetupOptions options;
    const auto value = [&args](const char *name, QString &target) {
        optionValue(args, name, target);
    };
    value("--config", options.configFile);
    value("--server", options.server);
    value("--listen", options.listen);
    value("--folder", options.folder);
    value("--os-user", options.osOwner);
    value("--user", options.user);
    value("--from", options.from);
    value("--host-name", options.hostName);
    value("--owner", options.owner);
    value("--owner-password-file", options.ownerPasswordFile);
    value("--backup-folder", options.backupFolder);
    if (args.values.contains(QStringLiteral("--port")))
        options.port = int(parseWhole(QStringLiteral("--port"),
                                      args.values.value(QStringLiteral("--port")), 1, 65535));
    options.manageService = !args.flags.contains(QStringLiteral("--no-service"));
    // The system's own server gets the nightly backup in root's crontab folder.
    if (options.manageService) {
        options.backupCronFile = QStringLiteral("/etc/cron.d/vornex-backup");
        options.batchExecutable = QCoreApplication::applicationFilePath();
    }
    options.newPassword = args.flags.contains(QStringLiteral("--new-password"));
    options.folder = QFileInfo(options.folder).absoluteFilePath();
    options.backupFolder = QFileInfo(options.backupFolder).absoluteFilePath();
    options.ownerPasswordFile = QFileInfo(options.ownerPasswordFile).absoluteFilePath();
    options.configFile = QFileInfo(options.configFile).absoluteFilePath();
    if (!options.from.isEmpty())
        options.from = QFileInfo(options.from).absoluteFilePath();
    options.schemaFolder = QFileInfo(session.scriptPath(QStringLiteral("make_table.sql"))).path();
    for (const QString &name : {options.user, options.owner})
        if (!setup::isPlainUserName(name))
            throw UsageError{
                QStringLiteral("利用者名は英字で始まる英数字と _ です (a plain name): ") + name};
    if (options.user.compare(options.owner, Qt::CaseInsensitive) == 0)
        throw UsageError{QStringLiteral("--owner と --user は別の利用者にしてください (the owner "
                                        "and the program's user must differ)")};
    if (options.manageService && ::geteuid() != 0) {
        err(QStringLiteral("server-setup は root で実行してください (run as root, e.g. sudo)"));
        return kFailure;
    }

    const QString passwordFile =
        args.values.value(QStringLiteral("--admin-password-file"),
                          QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
    // Read after the package step: installing the server writes Debian's password file.
    const auto adminPassword = [&passwordFile]() -> std::optional<QString> {
        std::optional<QString> password = passwordFile == QLatin1String("-")
                                              ? readSecret(QStringLiteral("SYSDBA のパスワード: "))
                                              : setup::readDebianAdminPassword(passwordFile);
        if (!password || password->isEmpty())
            return std::nullopt;
        return password;
    };
    const setup::ServerSetupResult result =
        setup::runServerSetup(options, adminPassword, [](const QString &line) { out(line); });
    if (!result.ok) {
        err(QStringLiteral("サーバーの設定は完了していません (server set-up not finished). "
                           "上の説明に従って直してから、もう一度実行してください。"));
        return kFailure;
    }
    out(QString());
    out(result.changed ? QStringLiteral("サーバーの設定が完了しました (server set up).")
                       : QStringLiteral("変更はありません。サーバーは設定済みです (nothing "
                                        "changed; already set up)."));
    out(QStringLiteral("各パソコンの設定 (for each PC):"));
    out(QStringLiteral("  接続先 (database): ") + result.connectionString);
    out(QStringLiteral("  利用者 (user):     ") + result.user);
    if (result.generatedPassword) {
        out(QStringLiteral("  パスワード (password): ") + *result.generatedPassword);
        out(QStringLiteral(
            "  このパスワードは今回だけ表示します。どこにも保存していません。控えて、"
            "各パソコンで vornex-batch connect または環境設定から入力してください。"));
        out(QStringLiteral("  (shown this once and stored nowhere: write it down for the PCs)"));
    } else {
        out(QStringLiteral("  パスワード: 以前に表示したものです（忘れたときは --new-password で"
                           "新しくします）。"));
    }
    out(QStringLiteral("  各パソコンで: vornex-batch connect %1 --user %2")
            .arg(result.connectionString, result.user));
    return kSuccess;
}

// The office database on this server PC as its owner reaches it: the options of server-upgrade
// and server-backup.
setup::ServerSetupOptions serverOptions(const ParsedCommand &args) {
    setup::ServerSetupOptions options;
    const auto value = [&args](const char *name, QString &target) {
        optionValue(args, name, target);
    };
    value("--server", options.server);
    value("--folder", options.folder);
    value("--owner", options.owner);
    value("--user", options.user);
    value("--owner-password-file", options.ownerPasswordFile);
    value("--backup-folder", options.backupFolder);
    options.folder = QFileInfo(options.folder).absoluteFilePath();
    options.backupFolder = QFileInfo(options.backupFolder).absoluteFilePath();
    options.ownerPasswordFile = QFileInfo(options.ownerPasswordFile).absoluteFilePath();
    for (const QString &name : {options.user, options.owner})
        if (!setup::isPlainUserName(name))
            throw UsageError{
                QStringLiteral("利用者名は英字で始まる英数字と _ です (a plain name): ") + name};
    return options;
}

QString serverDatabase(const ParsedCommand &args) {
    const setup::ServerSetupOptions options = serverOptions(args);
    return options.server + QLatin1Char(':') +
           QDir(options.folder).filePath(QStringLiteral("vornex.fdb"));
}

int serverUpgrade(BatchSession &session, const ParsedCommand &args) {
    const setup::ServerSetupOptions options = serverOptions(args);
    const std::optional<db::ConnectionSettings> owner = setup::ownerSettings(options);
    if (!owner) {
        err(QStringLiteral("所有者のパスワードのファイル %1 を読めません (cannot read the owner's "
                           "password). root で実行しているか、vornex-batch server-setup を"
                           "済ませたかを確かめてください。")
                .arg(options.ownerPasswordFile));
        return kFailure;
    }
    // The data module attaches as the owner, its password from memory only.
    IniFile(QDir(session.dataModuleFolder()).filePath(QStringLiteral("vornex.ini")))
        .WriteString(QStringLiteral("database"), QStringLiteral("UserName"), owner->user);
    auto store = std::make_shared<MemoryCredentialStore>();
    store->write(QStringLiteral("database/") + owner->user, owner->password);
    TDM &dm = session.open({}, store);
    if (!requireConnected(dm, session))
        return kFailure;
    if (!mayManageDatabase(dm.FDConnection1)) {
        err(QStringLiteral("%1 はデータベースの所有者ではありません (not the database's owner)")
                .arg(owner->user));
        return kFailure;
    }
    const QStringList before = PendingDatedUpgrades(dm);
    if (before.isEmpty())
        out(QStringLiteral("データベースは最新です (no upgrade pending)."));
    else
        out(QStringLiteral("データベースを更新します (applying): ") +
            before.join(QStringLiteral(", ")));
    ApplyDatedUpgrades(dm, options.backupFolder);
    // The copies the server made before each upgrade become root's, as the server's backups:
    // the server's account can neither change nor read them any more.
    for (const DatedUpgrade &upgrade : datedUpgrades())
        setup::keepAsRoots(QDir(options.backupFolder).filePath(upgrade.backupFile));
    const QStringList after = PendingDatedUpgrades(dm);
    if (!after.isEmpty()) {
        err(QStringLiteral("更新できなかったものがあります (not applied; see vornex-batch.log): ") +
            after.join(QStringLiteral(", ")));
        return kFailure;
    }
    const int granted = setup::grantProgramRights(dm.FDConnection1, options.user.toUpper());
    out(QStringLiteral("利用者 %1 の権限 (rights granted): %2")
            .arg(options.user.toUpper())
            .arg(granted));
    out(QStringLiteral("サーバーのデータベースの更新が完了しました (server database up to date)."));
    return kSuccess;
}

int serverBackup(BatchSession &, const ParsedCommand &args) {
    const setup::ServerSetupOptions options = serverOptions(args);
    const int keep = args.values.contains(QStringLiteral("--keep"))
                         ? int(parseWhole(QStringLiteral("--keep"),
                                          args.values.value(QStringLiteral("--keep")), 1, 1000))
                         : 14;
    const std::optional<QString> file =
        setup::runServerBackup(options, keep, [](const QString &line) { out(line); });
    if (!file) {
        err(QStringLiteral("バックアップに失敗しました (server backup failed)"));
        return kFailure;
    }
    return kSuccess;
}

int connectPc(BatchSession &session, const ParsedCommand &args) {
    const QString database = args.positional.at(0).trimmed();
    const QString user = args.values.value(QStringLiteral("--user")).trimmed();
    if (user.isEmpty())
        throw UsageError{QStringLiteral("connect には --user NAME が必要です (needs --user)")};
    const std::optional<QString> password =
        readSecret(QStringLiteral("%1 のパスワード: ").arg(user));
    if (!password) {
        err(QStringLiteral("パスワードが入力されませんでした (no password given)"));
        return kFailure;
    }
    db::ConnectionSettings settings;
    settings.database =
        db::isRemoteDatabase(database) ? database : QFileInfo(database).absoluteFilePath();
    settings.user = user.toUpper();
    settings.password = *password;
    KeychainCredentialStore store;
    bool storeFailed = false;
    const db::ConnectionCheck check =
        connectThisPc(session.programFolder(), settings, store, &storeFailed);
    if (!check.ok()) {
        err(check.message);
        if (check.problem == db::ConnectionProblem::Other || !check.detail.isEmpty())
            err(QStringLiteral("(") + check.detail + QLatin1Char(')'));
        err(QStringLiteral("設定は変更していません (settings unchanged)"));
        return kFailure;
    }
    out(check.message);
    if (storeFailed) {
        err(QStringLiteral("パスワードを資格情報ストアに保存できませんでした。設定は変更して"
                           "いません (the credential store refused the password): ") +
            store.lastError());
        return kFailure;
    }
    out(QStringLiteral("vornex.ini に接続先 %1 と利用者 %2 を保存し、パスワードを資格情報ストアに"
                       "保存しました。")
            .arg(settings.database, settings.user));
    return kSuccess;
}

struct Command {
    CommandSyntax syntax;
    std::function<int(BatchSession &, const ParsedCommand &)> run;
};

const QMap<QString, Command> &commands() {
    static const QMap<QString, Command> table = {
        {QStringLiteral("create-db"), {{{}, {}, 0, 1}, createDb}},
        {QStringLiteral("demo"),
         {{{QStringLiteral("--vehicles"), QStringLiteral("--months"), QStringLiteral("--seed"),
            QStringLiteral("--month")},
           {},
           0,
           0},
          demoData}},
        {QStringLiteral("billing"), {{{}, {}, 1, 1}, billing}},
        {QStringLiteral("carry-over"),
         {{{QStringLiteral("--as-of"), QStringLiteral("--editblock")},
           {QStringLiteral("--yes")},
           0,
           0},
          carryOver}},
        {QStringLiteral("backup"), {{{}, {QStringLiteral("--rotation")}, 0, 1}, backup}},
        {QStringLiteral("restore"), {{{}, {}, 1, 1}, restore}},
        {QStringLiteral("export-csv"), {{{}, {}, 2, 2}, exportCsv}},
        {QStringLiteral("invoices"), {{{}, {}, 2, 2}, invoices}},
        {QStringLiteral("import-postcodes"), {{{}, {}, 1, 1}, importPostcodes}},
        {QStringLiteral("server-setup"),
         {{{QStringLiteral("--config"), QStringLiteral("--server"), QStringLiteral("--listen"),
            QStringLiteral("--port"), QStringLiteral("--folder"), QStringLiteral("--os-user"),
            QStringLiteral("--user"), QStringLiteral("--from"), QStringLiteral("--host-name"),
            QStringLiteral("--admin-password-file"), QStringLiteral("--owner"),
            QStringLiteral("--owner-password-file"), QStringLiteral("--backup-folder")},
           {QStringLiteral("--no-service"), QStringLiteral("--new-password")},
           0,
           0},
          serverSetup}},
        {QStringLiteral("server-upgrade"),
         {{{QStringLiteral("--server"), QStringLiteral("--folder"), QStringLiteral("--owner"),
            QStringLiteral("--user"), QStringLiteral("--owner-password-file"),
            QStringLiteral("--backup-folder")},
           {},
           0,
           0},
          serverUpgrade}},
        {QStringLiteral("server-backup"),
         {{{QStringLiteral("--server"), QStringLiteral("--folder"), QStringLiteral("--owner"),
            QStringLiteral("--user"), QStringLiteral("--owner-password-file"),
            QStringLiteral("--backup-folder"), QStringLiteral("--keep")},
           {},
           0,
           0},
          serverBackup}},
        {QStringLiteral("connect"), {{{QStringLiteral("--user")}, {}, 1, 1}, connectPc}},
        {QStringLiteral("import-rides"),
         {{{QStringLiteral("--profile")},
           {QStringLiteral("--dry-run"), QStringLiteral("--skip-faulty")},
           1,
           1},
          importRides}},
    };
    return table;
}

int run(const QStringList &arguments) {
    std::optional<QString> database;
    QString command;
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--database")) {
            if (i + 1 >= arguments.size())
                throw UsageError{QStringLiteral("--database の値がありません (needs a value)")};
            database = arguments.at(++i);
        } else if (arg.startsWith(QLatin1String("--database="))) {
            database = arg.mid(int(qstrlen("--database=")));
        } else if (!command.isEmpty()) {
            rest << arg;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h") ||
                   arg == QLatin1String("help")) {
            out(kHelp);
            return kSuccess;
        } else if (arg == QLatin1String("--version")) {
            out(QStringLiteral("vornex-batch (%1) Ver.%2")
                    .arg(GetVersionInfoText(9), GetVersionInfoText(3)));
            return kSuccess;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            throw UsageError{QStringLiteral("不明なオプション (unknown option): ") + arg};
        } else {
            command = arg;
        }
    }
    if (database && database->trimmed().isEmpty())
        throw UsageError{QStringLiteral("--database の値が空です (empty value)")};
    if (command.isEmpty())
        throw UsageError{QStringLiteral("コマンドがありません (no command given)")};
    const auto found = commands().constFind(command);
    if (found == commands().cend())
        throw UsageError{QStringLiteral("不明なコマンド (unknown command): ") + command};
    if (rest.contains(QStringLiteral("--help"))) {
        out(kHelp);
        return kSuccess;
    }
    const ParsedCommand parsed = parseCommand(command, rest, found->syntax);

    // The server's own commands work on the office database of the server PC.
    if (command == QLatin1String("server-upgrade"))
        database = serverDatabase(parsed);
    if (database && !db::isRemoteDatabase(*database))
        database = QFileInfo(*database).absoluteFilePath();
    BatchSession session(programDir(), database);
    return found->run(session, parsed);
}

} // namespace
} // namespace vornex::batch

int main(int argc, char **argv) {
    // Invoices are drawn as PDF pages, which needs the fonts of a GUI application; no display
    // is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vornex-batch"));
    vornex::setMessageSink(std::make_shared<vornex::batch::StderrMessageSink>());
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    try {
        return vornex::batch::run(arguments);
    } catch (const vornex::batch::UsageError &e) {
        vornex::batch::err(e.message);
        vornex::batch::err(QStringLiteral("vornex-batch --help で使い方を表示します (see --help)"));
        return vornex::batch::kUsage;
    } catch (const vornex::db::DbError &e) {
        vornex::batch::err(QStringLiteral("データベースエラー (database error): ") + e.message() +
                           QLatin1Char('\n') + e.text());
        return vornex::batch::kFailure;
    } catch (const vornex::VornexError &e) {
        vornex::batch::err(e.message());
        return vornex::batch::kFailure;
    } catch (const std::exception &e) {
        vornex::batch::err(QStringLiteral("エラー (error): ") + QString::fromUtf8(e.what()));
        return vornex::batch::kFailure;
    }
}
