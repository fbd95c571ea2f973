/*
 * Turns billed invoices into printable rows and PDF files, and records them as issued on the way.
 * Both ways in, InvoiceRows for a preview or print and WriteInvoiceFiles for files, go through the
 * local invoiceRows, which reads each invoice, adds the computed tax, period and date columns and,
 * when issuing, carries the balance forward. The order matters: billing claim, then completeness
 * check, then reading and issuing, all in one transaction on the data module. The smaller
 * functions supply tax, period, file name, template and variables to these two paths.
 */
#include "InvoicePrint.h"

#include "BillingClaim.h"

#include "Calc45.h"
#include "Common.h"
#include "DM_Seikyusyo.h"
#include "DM_Tokuisaki.h"
#include "DataModule.h"
#include "Errors.h"
#include "Queries.h"
#include "Report.h"
#include "ReportTemplate.h"
#include "ReportVariables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace vornex::invoice {

// Without a data module the setting's built-in default answers, so the rate can be asked for
// before DM exists.
int TaxRate() {
    return int(RoundToInt(DM ? DM->Setting(ctl::Zei) : ctl::Zei.defaultValue));
}

double IncludedTax(double amount, int rate) {
    if (rate <= 0)
        return 0;
    // In ten-thousandths of a yen, truncated: the denominator is at most a few hundred, so the
    // true tax is never within a ten-thousandth of a half or a whole yen without being it, and
    // the rounding sees the same side of every boundary as the exact fraction.
    const std::int64_t units = recfield::CurrencyFromYen(amount) * rate / (100 + rate);
    // Multiplying before dividing keeps the precision: 1,000 yen at 10 % is 10,000,000 units, x 10
    // / 110 gives 909,090 (90.9090 yen), and only then does Calc45 round to whole yen.
    return recfield::YenFromCurrency(Calc45(units));
}

StaleLines UnbilledLinesBefore(const QDate &before) {
    // The inner join takes the date from the daily report, so a line counts only when its report
    // is found in T10V.
    db::Statement stale(DM->FDConnection1,
                        QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT l.T11_M10_CODE), "
                                       "MIN(r.T10_DATE)\n"
                                       "FROM T11V l JOIN T10V r ON r.T10_CODE = l.T11_CODE\n"
                                       "WHERE (l.T11_SYSEIF = 1 OR l.T11_T40_CODE = 0)\n"
                                       "  AND r.T10_DATE < :BEFORE"));
    // Bound as midnight and compared with "<", so a report dated on `before` itself is not
    // counted.
    stale.setParam(QStringLiteral("BEFORE"), Value(QDateTime(before, QTime(0, 0))));
    const DataSet rows = stale.open();
    StaleLines found;
    found.lines = rows.value(0, 0).toInt();
    found.customers = rows.value(0, 1).toInt();
    // MIN over no rows is NULL; without pending lines `oldest` stays an invalid date.
    if (found.lines > 0)
        found.oldest = rows.value(0, 2).toDateTime().date();
    return found;
}

QString QualifiedInvoiceWarning() {
    if (!RegistrationNumber(DM->Setting(ctl::Tourokubango)).isEmpty())
        return {};
    return QStringLiteral("登録番号（事業者登録№）が設定されていないため、請求書は適格請求書に"
                          "なりません。環境設定の会社情報で設定してください。");
}

QDate PeriodFrom(const QDate &closing, const Value &previousClosing) {
    const QDate previous = previousClosing.isNull() ? QDate() : previousClosing.toDate();
    // A previous closing date on or after this one would give an empty or reversed period, so it
    // counts as none. Closing 20 May after 20 April starts on 21 April.
    if (previous.isValid() && previous < closing)
        return previous.addDays(1);
    // addMonths falls back to the month's last day where needed: closing 31 March 2024 gives 29
    // February, and the period starts on 1 March.
    return closing.addMonths(-1).addDays(1);
}

void RequireBilled(const QList<double> &invoices) {
    if (invoices.isEmpty())
        return;
    // For each customer the earliest closing date its pending rows touch: a pending line's
    // closing date, a pending payment's later one of receipt and closing date. An invoice on or
    // after that date is incomplete.
    db::Statement pending(
        DM->FDConnection1,
        QStringLiteral(
            "SELECT i.T40_CODE, i.T40_M10_CODE, c.M10_NAME\n"
            "FROM T40V i\n"
            "JOIN (SELECT T11_M10_CODE AS CUSTOMER, MIN(T11_SDATE) AS EARLIEST FROM T11V\n"
            "      WHERE T11_SYSEIF = 1 OR T11_T40_CODE = 0 GROUP BY T11_M10_CODE\n"
            "      UNION ALL\n"
            "      SELECT T20_M10_CODE, MIN(MAXVALUE(T20_SDATE, T20_DATE)) FROM T20V\n"
            "      WHERE T20_SYSEIF = 1 OR T20_T40_CODE = 0 GROUP BY T20_M10_CODE) p\n"
            "  ON p.CUSTOMER = i.T40_M10_CODE AND p.EARLIEST <= i.T40_DATE\n"
            "LEFT JOIN M10V c ON c.M10_CODE = i.T40_M10_CODE\n"
            "ORDER BY i.T40_M10_CODE"));
    // The statement takes no parameters and answers every incomplete invoice in T40V; the ones
    // asked for are picked out below.
    const DataSet rows = pending.open();
    if (rows.isEmpty())
        return;
    const QSet<double> wanted(invoices.cbegin(), invoices.cend());
    QStringList customers;
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (!wanted.contains(rows.value(r, 0).toDouble()))
            continue;
        const QString name = rows.value(r, 2).toString().trimmed();
        const QString customer = QStringLiteral("得意先 ") + rows.value(r, 1).toString().trimmed() +
                                 (name.isEmpty() ? QString() : QStringLiteral(" ") + name);
        // A customer can come up several times: with several of the wanted invoices, or once for
        // lines and once for payments from the UNION ALL. A list instead of a set keeps the order
        // of the ORDER BY.
        if (!customers.contains(customer))
            customers << customer;
    }
    // Rows may have come back for other invoices only; those do not hold up this print.
    if (customers.isEmpty())
        return;
    throw UnbilledInvoices(
        QStringLiteral("次の得意先には、請求計算がまだ済んでいない売上伝票または入金伝票が"
                       "あるため、請求書を印刷できません。\n") +
        customers.join(QLatin1Char('\n')) +
        QStringLiteral("\n請求書一覧を開き直して請求計算を済ませてから、印刷してください。"));
}

namespace {

DataSet invoiceRows(const QList<double> &invoices, bool issue, bool check,
                    const std::function<void()> &step) {
    db::TransactionGuard transaction(DM->FDTransaction1);
    // Taken first: what is checked and carried forward is then what the last billing run left.
    if (issue)
        TakeBillingClaim();
    // Checked after the claim, inside the transaction. WriteInvoiceFiles passes false because it
    // has already checked its whole list.
    if (check)
        RequireBilled(invoices);
    DataSet all;
    TSeikyusyoRec record;
    const int rate = TaxRate();
    for (const double code : invoices) {
        DataSet rows = query::InvoicePrintRows(code);
        // The columns are added even when the invoice has no rows, because the first set read,
        // empty or not, gives `all` its layout below.
        const int rateColumn = rows.addColumn(QStringLiteral("TAXRATE"), Value::Type::Int);
        const int taxColumn = rows.addColumn(QStringLiteral("TAX"), Value::Type::Double);
        const int periodColumn = rows.addColumn(QStringLiteral("PERIODFROM"), Value::Type::Date);
        const int dateColumn = rows.addColumn(QStringLiteral("RDATETEXT"), Value::Type::Text);
        if (!rows.isEmpty()) {
            const double kuri = rows.value(0, QStringLiteral("T40_KURI")).toDouble();
            const double nyuu = rows.value(0, QStringLiteral("T40_NYUU")).toDouble();
            const double uri = rows.value(0, QStringLiteral("T40_URI")).toDouble();
            const double tax = IncludedTax(uri, rate);
            const QDate closing = rows.value(0, QStringLiteral("T40_DATE")).toDate();
            const QDate from = PeriodFrom(closing, rows.value(0, QStringLiteral("PREVDATE")));
            // The rows' dates carry their year when the invoice reaches over a year end.
            bool spansYears = from.year() != closing.year();
            // A row's date can lie outside the period, so the period alone does not decide.
            // Closing 20 January 2024 with a period from 21 December 2023 already needs the year.
            for (int r = 0; r < rows.rowCount(); ++r)
                spansYears = spansYears || rows.value(r, QStringLiteral("RDATE")).toDate().year() !=
                                               closing.year();
            const QString format =
                spansYears ? QStringLiteral("yyyy/MM/dd") : QStringLiteral("MM/dd");
            for (int r = 0; r < rows.rowCount(); ++r) {
                rows.setValue(r, rateColumn, Value(rate));
                rows.setValue(r, taxColumn, Value(tax));
                rows.setValue(r, periodColumn, Value(from));
                rows.setValue(
                    r, dateColumn,
                    Value(rows.value(r, QStringLiteral("RDATE")).toDate().toString(format)));
            }
            if (issue) {
                // The balance handed on is brought forward less payments plus sales: 10,000 -
                // 10,000 + 11,000 gives 11,000. The tax is already inside the sales and is not
                // added again.
                record.NextSeikyu(rows.value(0, QStringLiteral("T40_M10_CODE")).toString(),
                                  rows.value(0, QStringLiteral("T40_DATE")).toDate(),
                                  kuri - nyuu + uri);
                record.RePrintOff(code);
            }
        }
        if (all.columnCount() == 0)
            TDM::CDS_INIT(rows, all);
        TDM::CDS_COPY(rows, all);
        // Also called for an invoice without rows, so a progress display reaches its full count.
        if (step)
            step();
    }
    transaction.commit();
    return all;
}

} // namespace

DataSet InvoiceRows(const QList<double> &invoices, bool issue, const std::function<void()> &step) {
    return invoiceRows(invoices, issue, true, step);
}

std::optional<Value> InvoiceVariable(const QString &name, const QString &title,
                                     const QDate &month) {
    // The month variables come first; a name they answer never reaches the ones below.
    if (std::optional<Value> own = MonthVariable(name, title, month))
        return own;
    if (name == QLatin1String("val2"))
        return Value(QStringLiteral("内消費税額(%1%)").arg(TaxRate()));
    if (name == QLatin1String("val3"))
        return Value(0);
    return std::nullopt;
}

QString InvoiceFileName(const QString &customer, const QString &name, const QDate &month) {
    // Trimmed before the replacement, so blanks inside the name stay: "A/B " becomes "A_B".
    QString safe = name.trimmed();
    for (QChar &c : safe)
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return customer.trimmed() + QLatin1Char('_') + safe + QLatin1Char('_') +
           month.toString(QStringLiteral("yyyy-MM")) + QStringLiteral(".pdf");
}

QString InvoiceTemplate() {
    const QString name = QStringLiteral("\\08Seikyusyo.fr3");
    if (DM) {
        const QString configured = reporting::templatePath(DM->GetRepoPath(), name);
        if (QFileInfo::exists(configured))
            return configured;
    }
    const QString beside = reporting::templatePath(QStringLiteral("Report"), name);
    if (QFileInfo::exists(beside))
        return beside;
    // A command run on a database of its own works in a folder of its own: the templates are
    // still those installed with the executable.
    return reporting::templatePath(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Report")), name);
}

QStringList WriteInvoiceFiles(const QList<double> &invoices, const QDate &month,
                              const QString &folder, const QString &templateFile) {
    // All of them checked before the first is issued; each is then issued on its own.
    RequireBilled(invoices);
    // Folder and template are dealt with before the loop, so a failure in either leaves no invoice
    // issued.
    if (!QDir().mkpath(folder))
        throw VornexError(QStringLiteral("フォルダを作成できません:") + folder);
    const reporting::ReportTemplate layout = reporting::ReportTemplate::load(templateFile);
    const QString title =
        QStringLiteral("請求書") + month.toString(QStringLiteral("(yyyy年MM月分)"));
    QStringList written;
    for (const double code : invoices) {
        // One transaction per invoice, committed before its PDF is written: if the export then
        // fails, this invoice and those before it stay issued.
        const DataSet rows = invoiceRows({code}, true, false, {});
        if (rows.isEmpty())
            continue;
        reporting::Report report;
        report.setTemplate(layout);
        report.setDataSet(rows);
        report.setName(title);
        report.setVariableResolver(
            [&](const reporting::VariableRequest &request) -> std::optional<Value> {
                // Company variables take precedence over the invoice's own.
                if (std::optional<Value> company = CompanyVariable(request.name))
                    return company;
                return InvoiceVariable(request.name, QStringLiteral("請求書一覧"), month);
            });
        const QString file = QDir(folder).filePath(
            InvoiceFileName(rows.value(0, QStringLiteral("T40_M10_CODE")).toString(),
                            rows.value(0, QStringLiteral("M10_NAME")).toString(), month));
        // The old file goes first, so that the existence test after the export proves a new file
        // and not one left from an earlier run.
        QFile::remove(file);
        report.exportPdf(file);
        if (!QFile::exists(file))
            throw VornexError(QStringLiteral("ファイルを書き込めません:") + file);
        written << file;
    }
    return written;
}

} // namespace vornex::invoice
