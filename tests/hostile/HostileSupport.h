#pragma once

// A daily report saved as the daily report screen saves it, and the reports a database holds:
// shared by the hostile-environment cases of tests/hostile and tests/server.

#include "DM_Nippou.h"
#include "DataModule.h"
#include "DataSet.h"
#include "DbError.h"
#include "RecordError.h"
#include "Statement.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vornex::test {

// What a save ended in: the report's number, or the clerk's message and the error's kind.
struct Saved {
    bool ok = false;
    double number = 0;
    QString message;
    std::optional<db::DbErrorKind> kind;
};

// A daily report of `lines` credit-sale lines saved as the daily report screen saves it: one
// transaction, a new number, the header, the lines; committed, or rolled back with the clerk's
// message. `midway` runs after the header was written, inside the transaction.
inline Saved SaveReport(const QDate &date, int lines, const std::function<void()> &midway = {}) {
    Saved result;
    try {
        db::TransactionGuard transaction(DM->FDTransaction1);
        TNippouHederRec header;
        header.RecRead(0, 0);
        header.GetNewCode();
        header.setDATES(date);
        header.setMUSENS(QStringLiteral("001"));
        header.setSYARYOUS(QStringLiteral("0001"));
        header.setUNNTENNS(QStringLiteral("0001"));
        header.setMISYUU(1000.0 * lines);
        header.EnsureWritten(header.RecWrite());
        if (midway)
            midway();
        std::vector<std::unique_ptr<TNippouDetailRec>> records;
        QList<TNippouDetailRec *> written;
        for (int i = 0; i < lines; ++i) {
            auto line = std::make_unique<TNippouDetailRec>();
            line->RecRead(0, 0, 0);
            line->setCODES(header.CODES());
            line->setNOS(i + 1);
            line->setM10_CODE(QStringLiteral("0001"));
            line->setSDATE(date);
            line->setAMOUNT(1000);
            line->setBIKOU(QStringLiteral("長距離の貸切運行、高速道路使用、帰路は空車回送"));
            written << line.get();
            records.push_back(std::move(line));
        }
        const int failed = TNippouDetailRec::WriteLines(written);
        if (failed >= 0)
            written.at(failed)->EnsureWritten(false);
        transaction.commit();
        result.ok = true;
        result.number = header.CODES();
    } catch (const std::exception &error) {
        result.message = ClerkMessage(error);
        if (const auto *dbError = dynamic_cast<const db::DbError *>(&error))
            result.kind = dbError->kind();
    }
    return result;
}

// The live reports stored: number -> count of their lines.
inline QMap<int, int> StoredReports(db::Connection &c) {
    QMap<int, int> reports;
    const DataSet headers =
        db::Statement(c, QStringLiteral("SELECT T10_CODE FROM T10 WHERE T10_HISTORY = 0")).open();
    for (int r = 0; r < headers.rowCount(); ++r)
        reports[headers.value(r, 0).toInt()] = 0;
    const DataSet lines = db::Statement(c, QStringLiteral("SELECT T11_CODE, COUNT(*) FROM T11 "
                                                          "WHERE T11_HISTORY = 0 GROUP BY 1"))
                              .open();
    for (int r = 0; r < lines.rowCount(); ++r)
        reports[lines.value(r, 0).toInt()] = lines.value(r, 1).toInt();
    return reports;
}

} // namespace vornex::test
