/*
 * Keeps four printer-and-tray choices and a report folder in step with the ini file. Rows are
 * addressed by an index from 0 to 3 that runs in parallel through the key array, the printer lists
 * and the tray lists. The constructor asks the catalogue for the printers once; trays are asked
 * for again when a row's printer is loaded or chosen. A chosen or added value stays in the lists
 * until save writes the selections to the ini file.
 */
#include "ctrl_Printer.h"

#include "Common.h"
#include "DataModule.h"
#include "IniFile.h"
#include "Printers.h"

#include "ui_ctrl_Printer.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

namespace vornex {

namespace {

const QString kPrinter = QStringLiteral("Printer");
const QString kSystem = QStringLiteral("System");
const QString kReportPath = QStringLiteral("ReportPath");

class CupsCatalog final : public PrinterCatalog {
public:
    QStringList printers() const override { return reporting::printerNames(); }
    QString defaultPrinter() const override { return reporting::defaultPrinterName(); }
    QStringList trays(const QString &printer) const override {
        QStringList names;
        for (const reporting::PrinterTray &tray : reporting::printerTrays(printer))
            names.append(tray.name);
        return names;
    }
};

// Returns the first match or -1. QComboBox::findText respects case by default, so folder names go
// through this instead: "report" finds "Report".
int indexIgnoringCase(const QComboBox *list, const QString &text) {
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString selectedText(const QComboBox *list) {
    return list->currentIndex() >= 0 ? list->currentText() : QString();
}

} // namespace

std::shared_ptr<PrinterCatalog> systemPrinterCatalog() {
    return std::make_shared<CupsCatalog>();
}

QStringList ReportFolders(const QString &programFolder) {
    QStringList folders;
    const QStringList names =
        QDir(programFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        // Compared as whole names, so "Documents" stays in the list while "DOC" is left out.
        if (name.compare(QLatin1String("doc"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("intl"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("schema"), Qt::CaseInsensitive) == 0)
            continue;
        folders.append(name);
    }
    return folders;
}

const std::array<QString, 4> &TFrPrinter::PrinterKeys() {
    // The order is that of the rows: index 1, for example, ties "A4R" to SelectPrinter2 and
    // SelectPrinter2a. The strings are also the stored ini keys, so changing one loses the
    // settings saved under it.
    static const std::array<QString, 4> keys = {QStringLiteral("Den"), QStringLiteral("A4R"),
                                                QStringLiteral("Sei"), QStringLiteral("Ctm")};
    return keys;
}

TFrPrinter::TFrPrinter(std::shared_ptr<PrinterCatalog> catalog, QWidget *parent)
    : TFrTblBase(parent), ui_(std::make_unique<Ui::FrPrinter>()),
      catalog_(catalog ? std::move(catalog) : systemPrinterCatalog()) {
    ui_->setupUi(this);
    printerLists = {ui_->SelectPrinter1, ui_->SelectPrinter2, ui_->SelectPrinter3,
                    ui_->SelectPrinter4};
    trayLists = {ui_->SelectPrinter1a, ui_->SelectPrinter2a, ui_->SelectPrinter3a,
                 ui_->SelectPrinter4a};
    SelectPrinter1 = printerLists[0];
    SelectPrinter2 = printerLists[1];
    SelectPrinter3 = printerLists[2];
    SelectPrinter4 = printerLists[3];
    SelectPrinter1a = trayLists[0];
    SelectPrinter2a = trayLists[1];
    SelectPrinter3a = trayLists[2];
    SelectPrinter4a = trayLists[3];
    GroupBox1 = ui_->GroupBox1;
    ReportPath = ui_->ReportPath;
    TuikaReport = ui_->TuikaReport;
    TuikaBtn = ui_->TuikaBtn;
    NoteLabel = ui_->NoteLabel;

    const QStringList printers = catalog_->printers();
    for (QComboBox *printer : printerLists) {
        printer->addItems(printers);
        // Adding items to an empty QComboBox selects the first one; -1 undoes this, so that no
        // printer seems chosen before clear runs.
        printer->setCurrentIndex(-1);
    }
    ReportPath->addItems(ReportFolders(programDir()));

    // activated fires for a choice by the user and not for setCurrentIndex, so clear can select a
    // printer without PrinterChange replacing the tray it is about to restore.
    for (int row = 0; row < 4; ++row)
        connect(printerLists[size_t(row)], &QComboBox::activated, this,
                [this, row] { PrinterChange(row); });
    connect(TuikaBtn, &QPushButton::clicked, this, [this] { TuikaBtnClick(); });
}

TFrPrinter::~TFrPrinter() = default;

void TFrPrinter::fillTrays(int row) {
    QComboBox *tray = trayLists[size_t(row)];
    tray->clear();
    const QString printer = selectedText(printerLists[size_t(row)]);
    if (!printer.isEmpty())
        tray->addItems(catalog_->trays(printer));
    // The choice of a tray is left to the callers: clear restores the stored one, PrinterChange
    // takes the first.
    tray->setCurrentIndex(-1);
}

void TFrPrinter::clear() {
    const QString fallback = catalog_->defaultPrinter();
    for (int row = 0; row < 4; ++row) {
        const QString key = PrinterKeys()[size_t(row)];
        QComboBox *printer = printerLists[size_t(row)];
        // findText gives -1 for a printer that is not in the list, which leaves the row unselected
        // and makes fillTrays leave its trays empty.
        printer->setCurrentIndex(printer->findText(DM->ini->ReadString(kPrinter, key, fallback)));
        fillTrays(row);
        QComboBox *tray = trayLists[size_t(row)];
        const QString bin = DM->ini->ReadString(kPrinter, key + QStringLiteral("Bins"), QString());
        tray->setCurrentIndex(bin.isEmpty() ? (tray->count() > 0 ? 0 : -1) : tray->findText(bin));
    }
    const QString folder = DM->ini->ReadString(kSystem, kReportPath, QStringLiteral("Report"));
    int index = indexIgnoringCase(ReportPath, folder);
    if (index < 0 && !folder.trimmed().isEmpty()) {
        // A folder set on this computer but not (yet) present stays the setting rather than
        // being replaced by an empty one at the next save.
        ReportPath->addItem(folder);
        index = ReportPath->count() - 1;
    }
    ReportPath->setCurrentIndex(index);
}

void TFrPrinter::save() {
    for (int row = 0; row < 4; ++row) {
        const QString key = PrinterKeys()[size_t(row)];
        DM->ini->WriteString(kPrinter, key, selectedText(printerLists[size_t(row)]));
        DM->ini->WriteString(kPrinter, key + QStringLiteral("Bins"),
                             selectedText(trayLists[size_t(row)]));
    }
    DM->ini->WriteString(kSystem, kReportPath, selectedText(ReportPath));
}

void TFrPrinter::PrinterChange(int row) {
    if (row < 0 || row > 3)
        return;
    fillTrays(row);
    QComboBox *tray = trayLists[size_t(row)];
    if (tray->count() > 0)
        tray->setCurrentIndex(0);
}

void TFrPrinter::TuikaBtnClick() {
    const QString name = TuikaReport->text().trimmed();
    if (name.isEmpty()) {
        ShowError(QStringLiteral("追加するフォルダ名を入力してください"));
        return;
    }
    // The name becomes a folder beside the executable and the name of its ini file: nothing
    // that leads out of the program folder.
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    // "." and a name containing ".." are refused, so "a..b" is too, while "v1.2" passes.
    // Characters below the space, such as a tab inside the name, are refused as well.
    const bool bad = name == QLatin1String(".") || name.contains(QLatin1String("..")) ||
                     std::any_of(name.begin(), name.end(),
                                 [](QChar c) { return forbidden.contains(c) || c < u' '; });
    if (bad) {
        ShowError(QStringLiteral("フォルダ名に使用できない文字が含まれています"));
        return;
    }
    // A name already listed in another case is selected rather than added twice. This changes the
    // list alone: no folder is created here, and the ini file gets the name at the next save.
    int index = indexIgnoringCase(ReportPath, name);
    if (index < 0) {
        ReportPath->addItem(name);
        index = ReportPath->count() - 1;
    }
    ReportPath->setCurrentIndex(index);
}

} // namespace vornex
