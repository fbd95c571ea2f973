#pragma once

// A program folder with sample data for the start-up benchmark and the screenshots: the schema
// scripts, a database filled by the demo-data generator, the company settings, and "vornex.ini"
// naming the database, as an installation that has been in use for a while.

#include "DemoData.h"

#include <QString>
#include <QTemporaryDir>

namespace vornex::sample {

class SampleInstall {
public:
    // Makes the folder in a temporary place. `scriptsFrom`: the program folder of the build (its
    // schema scripts, directly or in its "schema" folder, are copied). Throws on failure
    // (VornexError, db::DbError).
    SampleInstall(const QString &scriptsFrom, const demo::DemoPlan &plan);
    SampleInstall(const SampleInstall &) = delete;
    SampleInstall &operator=(const SampleInstall &) = delete;

    QString folder() const { return dir_.path(); }
    QString databasePath() const;
    demo::DemoCounts counts() const { return counts_; }

    // The company the sample settings name.
    static QString company();

private:
    QTemporaryDir dir_;
    demo::DemoCounts counts_;
};

} // namespace vornex::sample
