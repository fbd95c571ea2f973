#pragma once

#include "DataSet.h"

#include <QList>
#include <QString>

namespace vornex::bench {

// Rows of printed invoices as the invoice print hands them to its template ("DatasetAlias":
// T40_CODE, T40_M10_CODE, T40_DATE, T40_KURI, T40_NYUU, T40_URI, SIMEBI, DENPYOCOUNT, M10_NAME,
// M10_POST, M10_ADD1, M10_ADD2, RKBN, RDATE, RTIKETTO, RFNAME, RTNAME, RAMOUNT, RMUSEN, RBIKOU,
// RNKBN), one invoice per customer, each invoice's rows ordered by RKBN (1 payment, 2 ride)
// and RDATE. Amounts are whole yen; T40_URI is the sum of the rides and T40_NYUU of the
// payments. The same seed gives the same rows.
struct InvoicePlan {
    int rides = 10;          // ride lines on the invoice
    bool payment = true;     // one payment line (of the previous balance or part of it)
    bool longRemark = false; // one ride with a remark much longer than its cell
};

DataSet generateInvoices(const QList<InvoicePlan> &invoices, unsigned seed = 20240531);

// `count` invoices of `minRides` to `maxRides` rides each, most with a payment.
DataSet generateInvoices(int count, int minRides, int maxRides, unsigned seed = 20240531);

// The rows as CSV (UTF-8, comma-separated, header line of the field names), as the
// vornex-report tool reads them; dates as yyyy/mm/dd.
QByteArray toCsv(const DataSet &rows);

} // namespace vornex::bench
