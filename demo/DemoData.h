#pragma once
// Demo data for trying the program out and for benchmarks: a plausible taxi company with its
// departments, drivers, radio-numbered vehicles, places, customers, daily reports with credit-sale
// lines and customer payments, written through the global data module `DM` with the record
// classes, so flags, versions and audit columns are exactly as the program writes them.

#include <QDate>
#include <QtGlobal>

#include <functional>

namespace vornex::demo {

// What to generate. `firstMonth` is any day of the first month (only year and month are used);
// an invalid date means the current month. `editShare` of the written lines are afterwards edited
// and `deleteShare` deleted again, as users do.
struct DemoPlan {
    int vehicles = 10;
    QDate firstMonth;
    int months = 1;
    quint32 seed = 1;
    double editShare = 0.05;
    double deleteShare = 0.01;
};

// How many rows of each kind were written: masters and daily reports as written; `lines` the
// live credit-sale lines and `payments` the live payment rows (voucher lines, T20V) at the end,
// after the corrections.
struct DemoCounts {
    int departments = 0, drivers = 0, vehicles = 0, places = 0, customers = 0, reports = 0,
        lines = 0, payments = 0;
};

// Called now and then with the work done so far out of the total (both in the same unit).
using DemoProgress = std::function<void(int done, int total)>;

// Writes the demo data into the database DM is connected to, which must hold the schema and no
// master or daily data yet. The same plan gives the same rows (names, amounts, dates) on every
// platform. Throws on database errors; what was written in earlier days stays.
DemoCounts GenerateDemoData(const DemoPlan &plan, const DemoProgress &progress = {});

} // namespace vornex::demo
