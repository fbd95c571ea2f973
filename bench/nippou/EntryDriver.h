#pragma once

// The daily report entry as the benchmarks drive it: a full report of 30 credit-sale lines
// typed into the real window, and the moment a save committed (the save clears the screen at
// once after its commit).

#include "E_UntenNippou.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>

namespace vornex::bench {

class EntryDriver final : public TE_UntenNippouForm {
public:
    // The report the report search answers with.
    QString report;
    // While set, the first clearing of the screen notes its elapsed time in committedAt.
    QElapsedTimer *timer = nullptr;
    qint64 committedAt = -1;
    // Called at that moment too, when set.
    std::function<void()> committed;

    void ClearBtnClick() override;

    // A report of today with 30 lines of the database's customers and places typed into the
    // cleared screen; answers its driver.
    QString typeFullReport();
    // The report of typeFullReport saved (the questions must be answered Yes); answers its
    // number, 0 when it was not saved.
    double saveFullReport();

protected:
    QString ChooseReport() override { return report; }
};

} // namespace vornex::bench
