#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vornex::reporting {

// The printers of the system and their paper trays, through CUPS (the server named by
// CUPS_SERVER or the client configuration, as every CUPS program finds it).

// One paper tray of a printer. `name` is what the settings dialog shows and stores; the job
// gets `option`=`value`.
struct PrinterTray {
    QString name;   // the PPD's text for the tray ("Upper Tray"), or the IPP name
    QString option; // "InputSlot" (from the printer's PPD) or "media-source" (IPP)
    QString value;  // the PPD choice ("Upper") or the IPP keyword ("tray-1")
    friend bool operator==(const PrinterTray &, const PrinterTray &) = default;
};

// The names of all printers (CUPS destinations, an instance as "name/instance"), sorted as
// CUPS lists them. Empty when there are none or the server cannot be reached.
QStringList printerNames();

// The system's default printer, empty when there is none.
QString defaultPrinterName();

// The trays of a printer: the choices of its PPD's InputSlot option when it has a PPD, else
// the "media-source-supported" values the printer reports. Empty for an unknown printer or
// one without tray choices.
QList<PrinterTray> printerTrays(const QString &printer);

// The tray of that name (or, failing that, that option value) among the printer's trays;
// nothing for a name the printer does not have, such as "Default" or a tray of another
// printer: the job then goes to the printer's own default tray.
std::optional<PrinterTray> findTray(const QList<PrinterTray> &trays, const QString &name);

// Sends a PDF file to the printer (empty: the default printer) with the tray as a job option.
// Answers the job id. Throws ReportError with a Japanese message when there is no such printer
// or CUPS refuses the job.
int printPdfFile(const QString &pdfFile, const QString &printer, const QString &tray,
                 const QString &title);

} // namespace vornex::reporting
