// Start-up benchmark: from the start of the process to the main menu painted on screen, with
// the data module connected to a database of sample data and every window of the menu created,
// and the resident memory then.
//
//   vornex_startup_bench [--runs N] [--vehicles V] [--months M]
//
// The parent makes the sample installation once, then starts itself N times as a child that
// runs the program's start-up sequence on it; each child reports when the menu has been painted.
// Run it under xvfb-run for a real X server, or with QT_QPA_PLATFORM=offscreen.
#include "Common.h"
#include "Credentials.h"
#include "CtrlMst.h"
#include "DataModule.h"
#include "SampleInstall.h"
#include "SysUpdate.h"
#include "menu.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace vornex;

namespace {

// "VmRSS" or "VmHWM" of this process, in kB.
long statusKb(const char *field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Calls `done` once, after the first paint of the window has gone through.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget *window, std::function<void()> done)
        : window_(window), done_(std::move(done)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->window() == window_) {
                qApp->removeEventFilter(this);
                QTimer::singleShot(0, qApp, done_);
            }
        }
        return false;
    }

private:
    QWidget *window_;
    std::function<void()> done_;
};

// One start, as the program's start-up sequence does it (without the single-instance lock and
// with the credentials in memory: the user's keyring is not part of what is measured).
int child(int argc, char **argv, const QString &folder) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("IPAexGothic"), 10));
    QApplication::setQuitOnLastWindowClosed(false);
    setProgramDir(folder);
    setCredentialStore(std::make_shared<MemoryCredentialStore>());
    WriteActionLog(QStringLiteral("START"));
    const qint64 appReady = clock.elapsed();

    TDMOptions options;
    options.programDir = folder;
    options.executableName = QStringLiteral("vornex");
    TDM dm(std::move(options));
    ScopedDM installDM(dm);
    if (!dm.FDConnection1.isConnected()) {
        std::fputs("no database\n", stderr);
        return 1;
    }
    const qint64 dataReady = clock.elapsed();

    {
        TSUM sum;
        ScopedSUM installSUM(sum);
        TMenuForm menu;
        TCtrlMstForm settings;
        menu.setSettingsDialog(&settings, [&settings](bool on) { settings.setBackEnabled(on); });
        const qint64 menuMade = clock.elapsed();
        // Reported at once, so that the parent's clock stops at the painted menu.
        FirstPaint paint(&menu, [&] {
            std::printf("shown %lld %lld %lld %lld %ld %ld\n", appReady, dataReady, menuMade,
                        clock.elapsed(), statusKb("VmRSS"), statusKb("VmHWM"));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        menu.show();
        QApplication::exec();
    }
    WriteActionLog(QStringLiteral("END"));
    dm.shutdown();
    return 0;
}

struct Run {
    double wallMs = 0;
    qint64 appReady = 0, dataReady = 0, menuMade = 0, painted = 0;
    long rssKb = 0, hwmKb = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int parent(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    int runs = 7;
    demo::DemoPlan plan;
    plan.vehicles = 20;
    plan.months = 2;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QStringLiteral("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QStringLiteral("--vehicles"))
            plan.vehicles = args[i + 1].toInt();
        else if (args[i] == QStringLiteral("--months"))
            plan.months = args[i + 1].toInt();
    }
    plan.firstMonth = QDate::currentDate().addMonths(1 - plan.months);

    std::printf("making the sample installation (%d vehicles, %d months) ...\n", plan.vehicles,
                plan.months);
    std::fflush(stdout);
    std::unique_ptr<sample::SampleInstall> install;
    try {
        install = std::make_unique<sample::SampleInstall>(programDir(), plan);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sample installation failed: %s\n", e.what());
        return 1;
    }
    const demo::DemoCounts c = install->counts();
    std::printf("database: %d customers, %d drivers, %d vehicles, %d daily reports, %d credit-sale "
                "lines, %d payments\n",
                c.customers, c.drivers, c.vehicles, c.reports, c.lines, c.payments);
    std::printf("platform: %s\n\n", qgetenv("QT_QPA_PLATFORM").isEmpty()
                                        ? "default (X server)"
                                        : qgetenv("QT_QPA_PLATFORM").constData());

    std::vector<Run> results;
    std::printf("run   wall ms   app ms   data ms   menu ms   painted ms   RSS MB   peak MB\n");
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer wall;
        wall.start();
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--child"), install->folder()});
        Run r;
        bool seen = false;
        while (!seen && process.waitForReadyRead(60000)) {
            while (process.canReadLine()) {
                const QList<QByteArray> f = process.readLine().trimmed().split(' ');
                if (f.value(0) != "shown" || f.size() < 7)
                    continue;
                r.appReady = f[1].toLongLong();
                r.dataReady = f[2].toLongLong();
                r.menuMade = f[3].toLongLong();
                r.painted = f[4].toLongLong();
                r.rssKb = f[5].toLong();
                r.hwmKb = f[6].toLong();
                seen = true;
            }
        }
        r.wallMs = wall.nsecsElapsed() / 1e6;
        process.waitForFinished(60000);
        if (!seen) {
            std::fprintf(stderr, "run %d: the child did not report\n", i + 1);
            return 1;
        }
        results.push_back(r);
        std::printf("%3d  %8.0f  %7lld  %8lld  %8lld  %11lld  %7.1f  %8.1f\n", i + 1, r.wallMs,
                    r.appReady, r.dataReady, r.menuMade, r.painted, r.rssKb / 1024.0,
                    r.hwmKb / 1024.0);
    }
    auto column = [&](auto field) {
        std::vector<double> v;
        for (const Run &r : results)
            v.push_back(double(field(r)));
        return v;
    };
    const auto painted = column([](const Run &r) { return r.painted; });
    const auto wall = column([](const Run &r) { return r.wallMs; });
    const auto rss = column([](const Run &r) { return r.rssKb / 1024.0; });
    std::printf("\nmedian: process start to menu painted %.0f ms (min %.0f, max %.0f); main() to "
                "menu painted %.0f ms; resident memory %.1f MB\n",
                median(wall), *std::min_element(wall.begin(), wall.end()),
                *std::max_element(wall.begin(), wall.end()), median(painted), median(rss));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv, QString::fromLocal8Bit(argv[2]));
    return parent(argc, argv);
}
