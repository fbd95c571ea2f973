#pragma once

// The checks of the crash harness, after a worker or the server was killed: the journals of the
// killed runs (CrashJournal.h) say what each save had committed or was about to commit.

#include "BillingSupport.h"
#include "CrashJournal.h"
#include "CrashWork.h"
#include "Sjis.h"

#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>

namespace vornex::test {

using crash::Event;
using crash::SavedState;

// The states the harness knows the worker's saved objects to be in, built up over every run.
class Expectations {
public:
    // Takes in one killed run's journal. Answers the save that was about to commit when the
    // worker died (its kind and key empty when none). A backup that failed is a fault unless
    // the kill cut it off (nothing finished after it).
    Event take(const QList<Event> &events) {
        Event open;
        QString failedBackup; // a backup that failed; only the kill may cut one off
        for (const Event &e : events) {
            if (!failedBackup.isEmpty() && e.verb == QLatin1String("DONE")) {
                ADD_FAILURE() << "backup " << failedBackup.toStdString()
                              << " failed while the work went on";
                failedBackup.clear();
            }
            if (e.verb == QLatin1String("NUM")) {
                EXPECT_FALSE(numbers_[e.kind].contains(e.key))
                    << "counter " << e.kind.toStdString() << " handed out " << e.key.toStdString()
                    << " twice";
                numbers_[e.kind].insert(e.key);
            } else if (e.verb == QLatin1String("BEGIN")) {
                open = e;
            } else if (e.verb == QLatin1String("DONE")) {
                if (open.kind == e.kind && open.key == e.key && open.after != QLatin1String("-"))
                    states_[e.kind + e.key] = open.after;
                if (e.kind == QLatin1String("X") && e.before == QLatin1String("ok"))
                    backups_ << e.after;
                else if (e.kind == QLatin1String("X"))
                    failedBackup = e.after;
                open = {};
            } else if (e.verb == QLatin1String("ERROR")) {
                ADD_FAILURE() << "the worker failed: " << e.kind.toStdString() << " "
                              << e.key.toStdString();
            }
        }
        return open;
    }

    const QMap<QString, QString> &states() const { return states_; }
    void settle(const QString &object, const QString &state) { states_[object] = state; }
    const QSet<QString> &numbers(const QString &counter) { return numbers_[counter]; }
    const QStringList &backups() const { return backups_; }

private:
    QMap<QString, QString> states_; // "R1234" -> "1/3/12340"
    QMap<QString, QSet<QString>> numbers_;
    QStringList backups_;
};

// gfix run on the database while nobody is attached, with `options`; answers what it printed.
inline QString Gfix(const QStringList &options, const QString &database,
                    const QProcessEnvironment &environment) {
    QProcess gfix;
    gfix.setProcessEnvironment(environment);
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.start(QStringLiteral("gfix"),
               options + QStringList{QStringLiteral("-user"), QStringLiteral("SYSDBA"), database});
    EXPECT_TRUE(gfix.waitForFinished(120000)) << "gfix did not finish";
    const QString output = QString::fromLocal8Bit(gfix.readAll()).trimmed();
    EXPECT_EQ(gfix.exitCode(), 0) << output.toStdString();
    return output;
}

// The error lines of a full validation. Pages a killed process had allocated and not yet linked
// in are counted as warnings (space lost until a backup and restore, nothing else).
inline QStringList ValidationErrors(const QString &database,
                                    const QProcessEnvironment &environment) {
    QStringList errors;
    const QString output =
        Gfix({QStringLiteral("-v"), QStringLiteral("-full")}, database, environment);
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        if (text.startsWith(QLatin1String("Number of")) &&
            !text.contains(QLatin1String("warnings")))
            errors << text;
        else if (!text.isEmpty() && !text.startsWith(QLatin1String("Number of")) &&
                 text != QLatin1String("Summary of validation errors"))
            errors << text;
    }
    return errors;
}

// Validates the database fully; answers whether it needed a sweep first. The only errors a kill
// may leave are index entries missing for rows the killed transaction had written and never
// committed (the engine had not yet written those index pages): such rows are garbage, collected
// with their entries by the next sweep or garbage collection, after which the database must
// validate without an error. Damage to committed rows or their indexes survives a sweep.
inline bool
ExpectValid(const QString &database,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
    if (ValidationErrors(database, environment).isEmpty())
        return false;
    Gfix({QStringLiteral("-sweep")}, database, environment);
    const QStringList errors = ValidationErrors(database, environment);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    return true;
}

inline QString ActionLogText() {
    QFile log(programFile(QStringLiteral("action.log")));
    QFile report(programFile(QStringLiteral("Backupslor.txt")));
    QString text;
    if (log.open(QIODevice::ReadOnly))
        text += fromSjis(log.readAll());
    if (report.open(QIODevice::ReadOnly))
        text += fromSjis(report.readAll());
    return text;
}

// What every kill must leave, checked through DM on the reopened database: every save the
// journals name is as its last commit left it (a report's header and lines together), the save in
// flight whole or absent; no customer with two live versions; counters beyond
// every number handed out and stored; the database not left in backup mode; every backup that
// finished is there.
inline void ExpectConsistent(Expectations &expected, const Event &inFlight,
                             [[maybe_unused]] const QDate &cutoff) {
    for (auto it = expected.states().cbegin(); it != expected.states().cend(); ++it) {
        const QString kind = it.key().left(1), key = it.key().mid(1);
        if (kind == inFlight.kind && key == inFlight.key)
            continue;
        EXPECT_EQ(SavedState(kind, key), it.value()) << "saved " << it.key().toStdString();
    }
    if (!inFlight.kind.isEmpty() && inFlight.after != QLatin1String("-")) {
        const QString now = SavedState(inFlight.kind, inFlight.key);
        EXPECT_TRUE(now == inFlight.after || now == inFlight.before)
            << "half-written " << (inFlight.kind + inFlight.key).toStdString() << ": "
            << now.toStdString() << " is neither " << inFlight.after.toStdString() << " nor "
            << inFlight.before.toStdString();
        expected.settle(inFlight.kind + inFlight.key, now);
    }
    // No customer with two live versions.
    EXPECT_TRUE(Query(QStringLiteral("SELECT M10_CODE FROM M10V GROUP BY M10_CODE "
                                     "HAVING count(*) > 1"))
                    .isEmpty())
        << "a customer with two live versions";
    // Counters: the next number lies beyond every number handed out and every one stored.
    for (const auto &[counter, table] : {std::pair{QStringLiteral("07"), QStringLiteral("T10")},
                                         std::pair{QStringLiteral("08"), QStringLiteral("T20")}}) {
        const double next = Query(QStringLiteral("SELECT ICD FROM INCICD_N(:c, 0)"),
                                  {{QStringLiteral("c"), counter}})
                                .value(0, 0)
                                .toDouble();
        const double stored =
            Query(QStringLiteral("SELECT coalesce(max(%1_CODE), 0) FROM %1").arg(table))
                .value(0, 0)
                .toDouble();
        EXPECT_GT(next, stored) << "counter " << counter.toStdString();
        for (const QString &n : expected.numbers(counter)) {
            EXPECT_GT(next, n.toDouble()) << "counter " << counter.toStdString();
        }
    }
    // A backup killed half-way must not leave the database in backup mode.
    EXPECT_EQ(
        Query(QStringLiteral("SELECT MON$BACKUP_STATE FROM MON$DATABASE")).value(0, 0).toInt(), 0)
        << "the database stayed in backup mode; attachments: "
        << Query(QStringLiteral("SELECT MON$ATTACHMENT_ID, MON$SYSTEM_FLAG, MON$USER, "
                                "MON$REMOTE_PROCESS FROM MON$ATTACHMENTS"))
               .rowCount()
        << "\n"
        << ActionLogText().toStdString();
    for (const QString &file : expected.backups()) {
        EXPECT_GT(QFileInfo(file).size(), 0) << "backup " << file.toStdString() << "\n"
                                             << ActionLogText().toStdString();
    }
}

} // namespace vornex::test
