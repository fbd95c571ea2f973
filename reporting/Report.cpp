/*
 * Holds the inputs of a report (template, rows, variables, name) together with the pages laid out
 * from them, and sends those pages to a PDF, a text file or a printer. Pages are made on demand:
 * prepared() lays them out once and the outputs reuse them, while a new template or dataset drops
 * them. PrintingSetup fills a Report from a window's settings; with no printer configured it
 * leaves the layout to whoever first asks for pages.
 */
#include "Report.h"

#include "Common.h"
#include "IniFile.h"
#include "Printers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vornex::reporting {

Report::Report() = default;

void Report::clear() {
    template_.reset();
    prepared_.reset();
}

// Clearing first means that a missing file and an exception from the parser both leave no template
// and no stale pages.
bool Report::loadFromFile(const QString &fileName) {
    clear();
    if (!QFileInfo(fileName).isFile())
        return false;
    template_ = ReportTemplate::load(fileName);
    return true;
}

void Report::setTemplate(const ReportTemplate &t) {
    template_ = t;
    prepared_.reset();
}

void Report::setDataSet(const DataSet &rows) {
    rows_ = rows;
    prepared_.reset();
}

void Report::setName(const QString &name) {
    name_ = name;
    // The name goes straight into pages that are already laid out, so they stay prepared.
    if (prepared_)
        prepared_->name = name;
}

PdfInfo Report::pdfInfo() const {
    if (pdfInfo_) {
        // The stored title is overridden, so a setName after setPdfInfo still reaches the PDF.
        PdfInfo info = *pdfInfo_;
        info.title = name_;
        return info;
    }
    // The company whose document it is, as the report's own "Company" variable gives it, and
    // the program that made it; never the name of whoever is logged on.
    QString company;
    if (variables_)
        if (const std::optional<Value> v = variables_(VariableRequest{QStringLiteral("Company")}))
            company = v->toString();
    if (company.isEmpty())
        company = GetVersionInfoText(1);
    return PdfInfo{name_, name_, company,
                   GetVersionInfoText(9) + QLatin1Char(' ') + GetVersionInfoText(3)};
}

void Report::setPrinter(const QString &printer, const QString &tray) {
    printer_ = printer;
    tray_ = tray;
}

const PreparedReport &Report::prepare() {
    // Dropped before the layout starts, so an exception leaves the report unprepared. References
    // handed out earlier end here.
    prepared_.reset();
    if (template_)
        prepared_ = layoutReport(*template_, rows_, variables_, name_, options_);
    else
        prepared_ = emptyReport(name_);
    return *prepared_;
}

const PreparedReport &Report::prepared() {
    if (!prepared_)
        prepare();
    return *prepared_;
}

void Report::exportPdf(const QString &fileName) {
    writePdf(prepared(), fileName, pdfInfo());
}

void Report::exportCsv(const QString &fileName, ExportEncoding encoding) {
    writeCsv(prepared(), fileName, encoding, u'\t');
}

void Report::exportText(const QString &fileName, ExportEncoding encoding) {
    writeText(prepared(), fileName, encoding);
}

int Report::print() {
    // The folder is deleted when dir goes out of scope, also when writePdf or printPdfFile throws.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw ReportError(QStringLiteral("印刷用の一時フォルダーを作れません"));
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    writePdf(prepared(), pdf, pdfInfo());
    // CUPS has copied the file to its spool when the call returns; the folder can go.
    return printPdfFile(pdf, printer_, tray_, name_);
}

QString templatePath(const QString &reportFolder, const QString &reportFileName) {
    QString name = reportFileName;
    name.replace(u'\\', u'/');
    // With a leading slash the name would count as an absolute path, and QDir::filePath would
    // return it without the folder.
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    const QString folder = QDir::isAbsolutePath(reportFolder)
                               ? reportFolder
                               : QDir(programDir()).filePath(reportFolder);
    return QDir::cleanPath(QDir(folder).filePath(name));
}

QString printModeKey(int printMode) {
    switch (printMode) {
    case 1:
        return QStringLiteral("Den");
    case 2:
        return QStringLiteral("A4R");
    case 3:
        return QStringLiteral("Sei");
    case 4:
        return QStringLiteral("Ctm");
    default:
        return QString();
    }
}

void PrintingSetup(Report &report, const QString &ReportTitle, const QString &ReportFileName,
                   const DataSet &CDS, int PrintMode, const IniFile &ini,
                   const QString &reportFolder) {
    report.setDataSet(CDS);

    QString path = templatePath(reportFolder, ReportFileName);
    if (!QFileInfo(path).isFile())
        path = templatePath(QStringLiteral("Report"), ReportFileName);
    try {
        report.loadFromFile(path);
    } catch (const TemplateError &e) {
        // The setup carries on after the message: loadFromFile has emptied the report, so it is
        // laid out as one blank page.
        ShowError(e.message());
    }

    // The name must be set before pdfInfo() is read, as the defaults use it. The variables
    // callback must be in place too, because the author found now is stored and not looked up
    // again.
    report.setName(ReportTitle);
    PdfInfo info = report.pdfInfo();
    info.subject = ReportTitle;
    report.setPdfInfo(info);

    const QString key = printModeKey(PrintMode);
    // Mode 3 reads the entries Sei and SeiBins. A mode without a key skips the file and ends in
    // the branch without a printer.
    const QString printer =
        key.isEmpty() ? QString() : ini.ReadString(QStringLiteral("Printer"), key, QString());
    const QString tray =
        key.isEmpty() ? QStringLiteral("Default")
                      : ini.ReadString(QStringLiteral("Printer"), key + QStringLiteral("Bins"),
                                       QStringLiteral("Default"));
    if (printer.isEmpty()) {
        report.setPrinter(QString(), QString());
        ShowWarning(
            QStringLiteral("プリンターが設定されていません\r\nデフォルトプリンターを使用します"));
        return;
    }
    report.setPrinter(printer, tray);
    report.prepare();
}

} // namespace vornex::reporting
