// Writes the rows of the sample invoice report: three invoices, one long enough for a second
// page and one with a remark far longer than its cell.
#include "InvoiceRows.h"

#include <QFile>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: vornex_report_sample_rows OUTPUT.csv\n", stderr);
        return 2;
    }
    using vornex::bench::InvoicePlan;
    const QList<InvoicePlan> plans = {InvoicePlan{9, true, false}, InvoicePlan{38, true, false},
                                      InvoicePlan{5, false, true}};
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(vornex::bench::toCsv(vornex::bench::generateInvoices(plans)));
    file.close();
    return file.error() == QFile::NoError ? 0 : 1;
}
