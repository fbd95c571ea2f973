#include "InvoicePrint.h"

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

namespace vornex::invoice {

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
    return recfield::YenFromCurrency(Calc45(units));
}

DataSet InvoiceRows(const QList<double> &invoices, bool issue, const std::function<void()> &step) {
    // One transaction for the whole print: the reads and the issuing updates of thousands of
    // invoices then wait for the disk once, not once per statement; the invoices are issued
    // together or, when a read fails, not at all.
    db::TransactionGuard transaction(DM->FDTransaction1);
    DataSet all;
    TSeikyusyoRec record;
    const int rate = TaxRate();
    for (const double code : invoices) {
        DataSet rows = query::InvoicePrintRows(code);
        const int rateColumn = rows.addColumn(QStringLiteral("TAXRATE"), Value::Type::Int);
        const int taxColumn = rows.addColumn(QStringLiteral("TAX"), Value::Type::Double);
        if (!rows.isEmpty()) {
            const double kuri = rows.value(0, QStringLiteral("T40_KURI")).toDouble();
            const double nyuu = rows.value(0, QStringLiteral("T40_NYUU")).toDouble();
            const double uri = rows.value(0, QStringLiteral("T40_URI")).toDouble();
            const double tax = IncludedTax(uri, rate);
            for (int r = 0; r < rows.rowCount(); ++r) {
                rows.setValue(r, rateColumn, Value(rate));
                rows.setValue(r, taxColumn, Value(tax));
            }
            if (issue) {
                record.NextSeikyu(rows.value(0, QStringLiteral("T40_M10_CODE")).toString(),
                                  rows.value(0, QStringLiteral("T40_DATE")).toDate(),
                                  kuri - nyuu + uri);
                record.RePrintOff(code);
            }
        }
        if (all.columnCount() == 0)
            TDM::CDS_INIT(rows, all);
        TDM::CDS_COPY(rows, all);
        if (step)
            step();
    }
    transaction.commit();
    return all;
}

std::optional<Value> InvoiceVariable(const QString &name, const QString &title,
                                     const QDate &month) {
    if (std::optional<Value> own = MonthVariable(name, title, month))
        return own;
    if (name == QLatin1String("val2"))
        return Value(QStringLiteral("内消費税額(%1%)").arg(TaxRate()));
    if (name == QLatin1String("val3"))
        return Value(0);
    return std::nullopt;
}

QString InvoiceFileName(const QString &customer, const QString &name, const QDate &month) {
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
    if (!QDir().mkpath(folder))
        throw VornexError(QStringLiteral("フォルダを作成できません:") + folder);
    const reporting::ReportTemplate layout = reporting::ReportTemplate::load(templateFile);
    const QString title =
        QStringLiteral("請求書") + month.toString(QStringLiteral("(yyyy年MM月分)"));
    QStringList written;
    for (const double code : invoices) {
        const DataSet rows = InvoiceRows({code}, true);
        if (rows.isEmpty())
            continue;
        reporting::Report report;
        report.setTemplate(layout);
        report.setDataSet(rows);
        report.setName(title);
        report.setVariableResolver(
            [&](const reporting::VariableRequest &request) -> std::optional<Value> {
                if (std::optional<Value> company = CompanyVariable(request.name))
                    return company;
                return InvoiceVariable(request.name, QStringLiteral("請求書一覧"), month);
            });
        const QString file = QDir(folder).filePath(
            InvoiceFileName(rows.value(0, QStringLiteral("T40_M10_CODE")).toString(),
                            rows.value(0, QStringLiteral("M10_NAME")).toString(), month));
        QFile::remove(file);
        report.exportPdf(file);
        if (!QFile::exists(file))
            throw VornexError(QStringLiteral("ファイルを書き込めません:") + file);
        written << file;
    }
    return written;
}

} // namespace vornex::invoice
