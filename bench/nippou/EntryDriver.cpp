/*
 * Fills the daily report window with a repeatable 30-line report and times its save through the
 * clearing that follows the commit. Typing clears the screen too, so a caller sets the timer only
 * after typeFullReport() and puts committedAt back to -1 before each save.
 */
#include "EntryDriver.h"

#include "DataSet.h"
#include "Queries.h"

#include <algorithm>

namespace vornex::bench {

void EntryDriver::ClearBtnClick() {
    if (timer && committedAt < 0) {
        // Read before the base class clears, so the time of the clearing itself stays out.
        committedAt = timer->nsecsElapsed();
        if (committed)
            committed();
    }
    TE_UntenNippouForm::ClearBtnClick();
}

QString EntryDriver::typeFullReport() {
    const DataSet customers = query::SearchMaster(QStringLiteral("M10"), QString(), false, false);
    const DataSet places = query::SearchMaster(QStringLiteral("M40"), QString(), false, false);
    const DataSet drivers = query::SearchMaster(QStringLiteral("M30"), QString(), false, false);
    const DataSet radios = query::SearchMaster(QStringLiteral("M50"), QString(), false, false);
    const QDate day = QDate::currentDate();
    ClearBtnClick();
    NSHiduke->setDate(day);
    MusenNo->setText(radios.value(0, 0).toString());
    MusenLookup();
    const QString driver = drivers.value(0, 0).toString();
    UntensyuCD->setText(driver);
    UntensyuLookup();
    SyusyaJikan->setText(QStringLiteral("0730"));
    TaisyaJikan->setText(QStringLiteral("1815"));
    double fares = 0;
    for (TMeisaiData *line : std::as_const(ddat)) {
        const int i = line->Index;
        // The modulo repeats customers when there are fewer lines' worth, and needs at least one
        // row.
        line->TokuisakiCD->setText(customers.value(i % customers.rowCount(), 0).toString());
        LookupLineCustomer(i);
        line->Ryoukin->setValue(1800 + (i * 730) % 5200);
        fares += line->Ryoukin->value();
        line->HacchiCD->setText(places.value(i % places.rowCount(), 0).toString());
        LookupLineDeparture(i);
        // Three rows on from the departure, so the two differ unless there are only one or three
        // places.
        line->ChakuchiCD->setText(places.value((i + 3) % places.rowCount(), 0).toString());
        LookupLineArrival(i);
        line->TicketNo->setText(QString::number(480100 + i * 7));
        line->Tekiyou->setText(QStringLiteral("待機"));
    }
    Misyu->setValue(fares);
    return driver;
}

double EntryDriver::saveFullReport() {
    const QString driver = typeFullReport();
    SaveBtnClick();
    const QDate day = QDate::currentDate();
    const DataSet saved = query::SearchDailyReports(day, day, driver);
    double newest = 0;
    // The driver may have several reports today; the highest number is taken, and no rows leave 0.
    for (int r = 0; r < saved.rowCount(); ++r)
        newest = std::max(newest, saved.value(r, 0).toDouble());
    return newest;
}

} // namespace vornex::bench
