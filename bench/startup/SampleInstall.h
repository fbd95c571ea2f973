#pragma once

// A program folder with sample data for the start-up benchmark and the screenshots: the schema
// scripts, the report templates, a database filled by the demo-data generator, the company
// settings, and "vornex.ini" naming the database, as an installation that has been in use for a
// while.

#include "DataModule.h"
#include "DemoData.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vornex::sample {

class SampleInstall {
public:
    // Makes the folder in a temporary place. `scriptsFrom`: the program folder of the build (its
    // schema scripts, directly or in its "schema" folder, and the templates of its "Report"
    // folder are copied). Throws on failure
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

// A sample installation opened as the program opens its folder, for the benchmarks: the
// program folder set to it and its data module installed as DM while the object lives (the
// program folder is set back afterwards).
class OpenSample {
public:
    // Throws as SampleInstall does.
    OpenSample(const QString &scriptsFrom, const demo::DemoPlan &plan);
    ~OpenSample();
    OpenSample(const OpenSample &) = delete;
    OpenSample &operator=(const OpenSample &) = delete;

    const SampleInstall &install() const { return install_; }
    TDM &dm() { return *dm_; }

private:
    SampleInstall install_;
    QString previousProgramDir_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<ScopedDM> installed_;
};

// The sample of a screen benchmark: the demo data of a fleet of 100 vehicles (another with an
// argument --vehicles=N) from `firstMonth`, installed and opened, with the A4 printer named so
// that a print prepares its report itself, and the program's font for the windows. Tells on
// stderr what it makes; on failure it tells the error and ok() is false. Needs the QApplication.
class BenchSample {
public:
    BenchSample(const QDate &firstMonth, int argc, char **argv, const char *program);
    ~BenchSample();
    BenchSample(const BenchSample &) = delete;
    BenchSample &operator=(const BenchSample &) = delete;

    bool ok() const { return opened_ != nullptr; }
    demo::DemoCounts counts() const { return opened_->install().counts(); }

private:
    std::unique_ptr<OpenSample> opened_;
};

} // namespace vornex::sample
