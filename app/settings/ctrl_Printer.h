#pragma once

// TFrPrinter: the printer page of the settings dialog ("プリンター設定"): for slips, A4 paper,
// invoices and address labels the printer and its paper tray, and the report folder. All of it
// belongs to this computer: section "Printer" and "System"/"ReportPath" of vornex.ini. Laid out
// in ctrl_Printer.ui.

#include "ctrl_Base.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class FrPrinter;
}

namespace vornex {

// The printers the report engine can print to and their trays. The program asks CUPS
// (reporting/Printers.h); tests give a list of their own.
class PrinterCatalog {
public:
    virtual ~PrinterCatalog() = default;
    virtual QStringList printers() const = 0;
    // The printer a report goes to when none is set; empty when there is none.
    virtual QString defaultPrinter() const = 0;
    // The tray names of a printer, empty for an unknown one.
    virtual QStringList trays(const QString &printer) const = 0;
};

// The catalogue of the report engine: the CUPS destinations and their trays.
std::shared_ptr<PrinterCatalog> systemPrinterCatalog();

// The report folders offered: the sub-folders of `programFolder`, sorted, except "doc", "intl"
// and "schema" (the database scripts, which are no report set), compared without regard to case.
QStringList ReportFolders(const QString &programFolder);

class TFrPrinter : public TFrTblBase {
    Q_OBJECT
public:
    // Fills the four printer lists from the catalogue (null: systemPrinterCatalog()), empties
    // the tray lists and lists the report folders of programDir().
    explicit TFrPrinter(std::shared_ptr<PrinterCatalog> catalog = nullptr,
                        QWidget *parent = nullptr);
    ~TFrPrinter() override;

    // Per row: the printer of "Printer"/<key> (default: the catalogue's default printer)
    // selected, no selection when it is not in the list; its trays listed; the tray of
    // "Printer"/<key>Bins selected, the first tray when that is empty, none when it is not
    // among the trays. Then the folder of "System"/"ReportPath" (default "Report") selected
    // without regard to case, added to the list when it is not there.
    void clear() override;
    // Per row the selected printer and tray names (empty without a selection) into
    // "Printer"/<key> and <key>Bins; the selected folder into "System"/"ReportPath".
    void save() override;

    // A printer chosen in row `row` (0 to 3): its trays listed, the first selected.
    void PrinterChange(int row);
    // "追加": the folder name of TuikaReport added to the report folders (once) and selected;
    // a name that is empty or not a plain folder name is refused with a message.
    void TuikaBtnClick();

    // The ini keys of the four rows: "Den", "A4R", "Sei", "Ctm".
    static const std::array<QString, 4> &PrinterKeys();

    std::array<QComboBox *, 4> printerLists{}; // SelectPrinter1 ... SelectPrinter4
    std::array<QComboBox *, 4> trayLists{};    // SelectPrinter1a ... SelectPrinter4a
    QComboBox *SelectPrinter1 = nullptr, *SelectPrinter2 = nullptr, *SelectPrinter3 = nullptr,
              *SelectPrinter4 = nullptr;
    QComboBox *SelectPrinter1a = nullptr, *SelectPrinter2a = nullptr, *SelectPrinter3a = nullptr,
              *SelectPrinter4a = nullptr;
    QGroupBox *GroupBox1 = nullptr; // "レポートフォーマット"
    QComboBox *ReportPath = nullptr;
    QLineEdit *TuikaReport = nullptr;
    QPushButton *TuikaBtn = nullptr;
    QLabel *NoteLabel = nullptr;

private:
    void fillTrays(int row);

    std::unique_ptr<Ui::FrPrinter> ui_;
    std::shared_ptr<PrinterCatalog> catalog_;
};

} // namespace vornex
