// The invoice list at a month's end on the demo data of a fleet (default 100 vehicles, one
// month), through the real window offscreen:
//
//   vornex_invoice_list_bench [--vehicles=N]
//
// prints the wall time of
//   - the first opening: the billing run of the month (every line and payment pending) and the
//     list filled, as the clerk opens the screen after a month of entries;
//   - a second opening: the billing run with nothing pending, and the list;
//   - printing every invoice of the month: the print rows read, each invoice issued (its
//     balance carried forward, marked printed), laid out and written as one PDF;
// with the number of invoices, pages and the PDF's size, and the process's peak memory.
// Built with the program, never run by ctest; figures in docs/performance.md.
#include "Common.h"
#include "DataModule.h"
#include "SampleInstall.h"
#include "SeikyuReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace vornex;

namespace {

// The list with its preview written to a PDF instead of shown.
class InvoiceList final : public TSeikyuReportForm {
public:
    QString pdf;
    int pages = 0;
    double layoutMs = 0; // laying the pages out and writing the PDF

protected:
    void PreviewReport() override {
        QElapsedTimer timer;
        timer.start();
        pages = int(frxRepo.prepared().pages.size());
        frxRepo.exportPdf(pdf);
        layoutMs = double(timer.nsecsElapsed()) / 1e6;
    }
};

// The offscreen platform cannot raise a window and says so each time a window is shown.
QtMessageHandler platformHandler = nullptr;
void quietRaise(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (platformHandler && !text.contains(QStringLiteral("does not support")))
        platformHandler(type, context, text);
}

double ms(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platformHandler = qInstallMessageHandler(quietRaise);
    demo::DemoPlan plan;
    plan.vehicles = 100;
    const QDate today = QDate::currentDate();
    plan.firstMonth = QDate(today.year(), today.month(), 1).addMonths(-1);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--vehicles=", 11) == 0)
            plan.vehicles = std::atoi(argv[i] + 11);

    std::fprintf(stderr, "generating the demo data of %d vehicles ...\n", plan.vehicles);
    std::unique_ptr<sample::OpenSample> opened;
    try {
        opened = std::make_unique<sample::OpenSample>(programDir(), plan);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vornex_invoice_list_bench: %s\n", e.what());
        return 1;
    }
    const demo::DemoCounts counts = opened->install().counts();
    std::printf("%d vehicles: %d daily reports, %d credit-sale lines, %d payment lines\n",
                plan.vehicles, counts.reports, counts.lines, counts.payments);
    DM->ini->WriteString(QStringLiteral("Printer"), QStringLiteral("Sei"), QStringLiteral("bench"));
    DM->ini->WriteString(QStringLiteral("Printer"), QStringLiteral("A4R"), QStringLiteral("bench"));

    QTemporaryDir out;
    InvoiceList list;
    list.pdf = out.filePath(QStringLiteral("invoices.pdf"));
    TBaseForm::SaveHiduke(plan.firstMonth);
    QElapsedTimer timer;
    timer.start();
    list.show();
    std::printf("first opening (billing run of the month, list): %.0f ms, %d invoices\n", ms(timer),
                list.DataModel1->rowCount());
    list.hide();
    timer.restart();
    list.show();
    std::printf("second opening (nothing pending): %.0f ms\n", ms(timer));

    list.DataList1->selectAll();
    timer.restart();
    list.PrintBtnClick();
    std::printf("printing every invoice to PDF: %.0f ms (of which layout and PDF %.0f ms), %d "
                "pages, %.1f MB\n",
                ms(timer), list.layoutMs, list.pages, double(QFileInfo(list.pdf).size()) / 1e6);
    list.hide();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.0f MB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
