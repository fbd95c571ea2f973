#pragma once

#include "CrashJournal.h"

#include <QDate>
#include <QString>

namespace vornex::crash {

// Does `saves` pieces of a clerk's work, chosen by `seed`, through the installed DM: daily
// reports and payment vouchers saved new or again, customers saved, billing runs up to `lastDay`,
// carry-overs at `cutoff`, backups beside the database. Work is dated from `cutoff` to
// `lastDay`; the database must hold customers and daily reports. Writes READY, then every save
// into `journal`, and END when done. A failure (a lost connection) ends the work with the
// exception, the save it interrupted left open in the journal.
// The state the journal records of a saved object, read from the database through DM: kind "R"
// daily report "<live headers>/<live lines>/<sum of fares and tolls>", "P" voucher
// "<live lines>/<sum>", "C" customer its live name.
QString SavedState(const QString &kind, const QString &key);

void RunWork(quint32 seed, Journal &journal, const QDate &lastDay, const QDate &cutoff, int saves);

} // namespace vornex::crash
