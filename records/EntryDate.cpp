#include "EntryDate.h"

#include "Common.h"
#include "ControlKeys.h"
#include "DataModule.h"

#include <stdexcept>

namespace vornex {

double EditPeriodMonths() {
    if (!DM)
        throw std::logic_error("EditPeriodMonths: no data module installed");
    return DM->Setting(ctl::EditBlock);
}

QDate EditPeriodStart(const QDate &today, double months) {
    if (!today.isValid())
        return {};
    // QDate::addMonths keeps the day where the target month has it and takes the month's last
    // day otherwise; only year and month of the result matter.
    const QDate back = today.addMonths(-static_cast<int>(RoundToInt(months)));
    return QDate(back.year(), back.month(), 1);
}

EntryDateRule::EntryDateRule(const QDate &today, double months)
    : today_(today), firstOpen_(EditPeriodStart(today, months)) {}

EntryDateRule EntryDateRule::Today() {
    return EntryDateRule(QDate::currentDate(), EditPeriodMonths());
}

QString EntryDateRule::ClosedMessage() const {
    return QStringLiteral("データ繰越日より前の日付(") +
           LastClosedDay().toString(QStringLiteral("yyyy/MM/dd")) +
           QStringLiteral("以前)は指定できません");
}

QString EntryDateRule::TooFarAheadMessage() {
    return QStringLiteral("日付の範囲がシステム日付から大きく離れています");
}

QString EntryDateRule::Refusal(const QDate &day, Action action) const {
    if (IsClosed(day))
        return ClosedMessage();
    if (action == Action::Save && IsTooFarAhead(day))
        return TooFarAheadMessage();
    return QString();
}

} // namespace vornex
