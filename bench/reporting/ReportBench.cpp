// Report benchmark: N invoices (500 by default) of 6 to 14 rides each, grouped per invoice with
// the sample invoice template, laid out and written to PDF. Prints the times of the two stages
// and the process's peak memory.
// Usage: vornex_report_bench [invoices [min-rides max-rides [output.pdf]]]
#include "InvoiceRows.h"
#include "ReportLayout.h"
#include "ReportPainter.h"
#include "ReportTemplate.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

using namespace vornex;
using namespace vornex::reporting;

namespace {

// CPU time of the process so far: on a machine shared with other work, wall time shows the
// load, CPU time the work.
qint64 cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Microseconds of user and system time are added before dividing, so their carry is kept: 1.7
    // s and 0.6 s give 1000 + 1300 = 2300 ms.
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // This is a high-water mark that never falls, counted in kilobytes on Linux; main() divides it
    // by 1024 for MiB.
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv) {
    // Qt reads the platform when the application object is constructed, so this has to come first.
    // A value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int invoices = argc > 1 ? std::atoi(argv[1]) : 500;
    // The ride limits count only as a pair: with "500 8" the 8 is ignored and 6 to 14 stay in
    // force.
    const int minRides = argc > 3 ? std::atoi(argv[2]) : 6;
    const int maxRides = argc > 3 ? std::atoi(argv[3]) : 14;
    // The directory is deleted when main() returns, and the default PDF with it, so the file size
    // has to be read before then.
    QTemporaryDir dir;
    const QString pdf =
        argc > 4 ? QString::fromLocal8Bit(argv[4]) : dir.filePath(QStringLiteral("bench.pdf"));

    const DataSet rows = bench::generateInvoices(invoices, minRides, maxRides);
    // Taken after the rows exist, so their memory is in the "before" figure. Loading the template
    // comes later and can raise the peak, but stays outside the timed stages.
    const long rssBefore = peakRssKb();
    const ReportTemplate t = ReportTemplate::load(QStringLiteral(VORNEX_SAMPLE_TEMPLATE));
    const VariableResolver variables = [](const VariableRequest &request) -> std::optional<Value> {
        if (request.name == u"Company")
            return Value(QStringLiteral("フェルンクロフト交通株式会社"));
        if (request.name == u"PosAddTel")
            return Value(QStringLiteral("〒100-0005 東京都千代田区丸の内1-9-1\r\nTEL.03-1234-5678"
                                        "　　FAX.03-1234-5679"));
        if (request.name == u"furikomisaki")
            return Value(QStringLiteral("振込先：みずなみ銀行 丸の内支店 普通 １２３４５６７\r\n"
                                        "口座名義：フェルンクロフト交通（カ"));
        if (request.name == u"val2")
            return Value(QStringLiteral("内消費税額(10%)"));
        if (request.name == u"Timestamp")
            return Value(QStringLiteral("2024/06/03 09:30"));
        // Names not listed above get no value from here.
        return std::nullopt;
    };

    QElapsedTimer timer;
    // One CPU reading spans both stages, while the wall timer is read and restarted between them.
    const qint64 cpuStart = cpuMs();
    timer.start();
    const PreparedReport report = layoutReport(t, rows, variables, QStringLiteral("請求書"));
    const qint64 layoutMs = timer.elapsed();
    timer.restart();
    writePdf(report, pdf, PdfInfo{QStringLiteral("請求書"), QString(), QString(), QString()});
    const qint64 pdfMs = timer.elapsed();
    const qint64 cpuTotal = cpuMs() - cpuStart;

    // Counting waits until both times are taken, so it adds nothing to them.
    qsizetype items = 0;
    for (const ReportPage &page : report.pages)
        items += page.items.size();
    std::printf("invoices %d of %d-%d rides, rows %d, pages %lld, items %lld\n", invoices, minRides,
                maxRides, rows.rowCount(), static_cast<long long>(report.pages.size()),
                static_cast<long long>(items));
    std::printf("layout %lld ms, pdf %lld ms, total %lld ms (CPU %lld ms)\n",
                static_cast<long long>(layoutMs), static_cast<long long>(pdfMs),
                static_cast<long long>(layoutMs + pdfMs), static_cast<long long>(cpuTotal));
    std::printf("pdf %lld KiB, peak memory %ld MiB (%ld MiB before the report)\n",
                static_cast<long long>(QFileInfo(pdf).size() / 1024), peakRssKb() / 1024,
                rssBefore / 1024);
    return 0;
}
