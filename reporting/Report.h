#pragma once

#include "DataSet.h"
#include "ReportExport.h"
#include "ReportLayout.h"
#include "ReportPages.h"
#include "ReportPainter.h"
#include "ReportTemplate.h"

#include <QString>

#include <optional>

namespace vornex {
class IniFile;
}

namespace vornex::reporting {

// The report component of a window (the base form's frxRepo with its dataset "DatasetAlias"):
// one template, one dataset, the variables callback, the printer and tray chosen for it, and
// the prepared pages that the preview shows and the exports write.
//
// Stages: loadFromFile (template) -> prepare (laid-out pages) -> exportPdf / exportCsv /
// exportText / print, or the preview window of vornex_report_preview. The engine needs a
// QGuiApplication (fonts) and runs on the thread that owns it.
class Report {
public:
    Report();

    // Forgets the template and the prepared pages: the report is empty (one blank page).
    void clear();

    // Loads a template. A file that does not exist leaves the report empty and answers false;
    // a malformed one throws TemplateError (file and line) and also leaves it empty.
    bool loadFromFile(const QString &fileName);
    void setTemplate(const ReportTemplate &t);
    bool hasTemplate() const { return template_.has_value(); }
    const std::optional<ReportTemplate> &reportTemplate() const { return template_; }

    // The rows published as "DatasetAlias" (copied; the copy is cheap and shares the rows).
    void setDataSet(const DataSet &rows);
    const DataSet &dataSet() const { return rows_; }

    void setVariableResolver(VariableResolver resolver) { variables_ = std::move(resolver); }
    void setLayoutOptions(const LayoutOptions &options) { options_ = options; }

    // The report's name: the title of the PDF and the file names the exports suggest.
    void setName(const QString &name);
    const QString &name() const { return name_; }
    QString pdfFileName() const { return name_ + QStringLiteral(".pdf"); }
    QString csvFileName() const { return name_ + QStringLiteral(".csv"); }
    QString textFileName() const { return name_ + QStringLiteral(".txt"); }

    // Author, subject and creator of the PDF (the title is the report's name). By default the
    // author is the report's "Company" variable (the company of the version resource when it
    // has none), the subject the report's name and the creator the program and its version.
    void setPdfInfo(const PdfInfo &info) { pdfInfo_ = info; }
    PdfInfo pdfInfo() const;

    // Where print() sends the report: a printer name (empty: the default printer) and a tray
    // name of that printer (unknown or "Default": the printer's default tray).
    void setPrinter(const QString &printer, const QString &tray);
    const QString &printerName() const { return printer_; }
    const QString &trayName() const { return tray_; }

    // Lays the report out again, discarding any earlier result; the variables callback is
    // asked as the pages are built.
    const PreparedReport &prepare();
    // The prepared pages, preparing them first when that has not happened.
    const PreparedReport &prepared();
    bool isPrepared() const { return prepared_.has_value(); }

    // Outputs of the prepared pages (preparing first when needed). Throw ReportError.
    void exportPdf(const QString &fileName);
    void exportCsv(const QString &fileName, ExportEncoding encoding = ExportEncoding::ShiftJis);
    void exportText(const QString &fileName, ExportEncoding encoding = ExportEncoding::ShiftJis);
    // Renders the pages to a temporary PDF and sends it to the printer and tray set with
    // setPrinter. Answers the CUPS job id.
    int print();

private:
    std::optional<ReportTemplate> template_;
    DataSet rows_;
    VariableResolver variables_;
    LayoutOptions options_;
    QString name_;
    std::optional<PdfInfo> pdfInfo_;
    QString printer_;
    QString tray_;
    std::optional<PreparedReport> prepared_;
};

// The path of a template named as the screens name it ("\08Seikyusyo.fr3", a backslash and a
// file name) in a report folder: backslashes become folder separators and the leading one is
// dropped, so "\08Seikyusyo.fr3" in "Report" is "Report/08Seikyusyo.fr3". A relative folder is
// taken from the program's folder (programDir()).
QString templatePath(const QString &reportFolder, const QString &reportFileName);

// The ini key of a print mode: 1 "Den" (slips), 2 "A4R" (A4 paper), 3 "Sei" (invoices),
// 4 "Ctm" (address labels); empty for any other mode.
QString printModeKey(int printMode);

// The PrintingSetup of the base form, for a window's report:
// - the dataset becomes "DatasetAlias";
// - the template is <reportFolder><ReportFileName>, or "Report"<ReportFileName> when that does
//   not exist; when neither exists the report is empty, without a message; a malformed one is
//   shown with ShowError (file and line) and the report is empty;
// - the report's name, the PDF's title and subject, and the export file names become
//   ReportTitle;
// - printer and tray come from [Printer] <mode key> and <mode key>Bins of the ini file
//   (defaults: empty, "Default"); with no printer the warning "プリンターが設定されていません
//   \r\nデフォルトプリンターを使用します" is shown (ShowWarning) and the report is left for the
//   preview to prepare on the default printer;
// - otherwise the report is prepared at once.
void PrintingSetup(Report &report, const QString &ReportTitle, const QString &ReportFileName,
                   const DataSet &CDS, int PrintMode, const IniFile &ini,
                   const QString &reportFolder);

} // namespace vornex::reporting
