// Saves a picture of each window of the program, with sample data, into a folder:
//
//   vornex_screenshots DIR
//
// Run on the offscreen platform (scripts/screenshots.sh does) or under xvfb-run.
#include "Common.h"
#include "Credentials.h"
#include "CtrlMst.h"
#include "DataModule.h"
#include "M_Busyo.h"
#include "Queries.h"
#include "SampleInstall.h"
#include "Sprash.h"
#include "SysUpdate.h"
#include "menu.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace vornex;

namespace {

QString outputDir;
int failures = 0;

void save(QWidget *window, const QString &name) {
    window->show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const QString path = QDir(outputDir).filePath(name + QStringLiteral(".png"));
    if (window->grab().save(path)) {
        std::printf("%s\n", qPrintable(path));
    } else {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++failures;
    }
}

// A splash picture as a customer might choose one: a dusk sky over a city's lights.
void writeSamplePicture(const QString &path) {
    QImage image(560, 340, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(16, 32, 72));
    sky.setColorAt(0.7, QColor(70, 90, 150));
    sky.setColorAt(1, QColor(230, 150, 90));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 22; ++i) {
        const int w = 18 + (i * 37) % 30;
        const int h = 40 + (i * 53) % 110;
        const int x = i * 26;
        p.setBrush(QColor(20, 24, 40));
        p.drawRect(x, image.height() - h, w, h);
        p.setBrush(QColor(255, 220, 120));
        for (int y = image.height() - h + 8; y < image.height() - 6; y += 14)
            p.drawRect(x + 4, y, 4, 5);
    }
    p.end();
    image.save(path, "PNG");
}

// An update's notes as the update puts them beside the program.
void writeSampleReadme(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(R"(<html><head><meta charset="utf-8"><title>更新のお知らせ</title></head><body>
<h2>Vornex 更新のお知らせ</h2>
<p>このたびは Vornex をご利用いただき、ありがとうございます。今回の更新の内容は次のとおりです。</p>
<ul>
<li>請求書の印刷が速くなりました。</li>
<li>運転日報入力で、高速代の合計が正しく表示されるようになりました。</li>
<li>得意先マスタの検索で、カナの読みでも探せるようになりました。</li>
</ul>
<p>ご不明な点は、サポート窓口までお問い合わせください。</p>
</body></html>)");
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: vornex_screenshots DIR\n", stderr);
        return 2;
    }
    outputDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(outputDir);
    QApplication::setFont(QFont(QStringLiteral("IPAexGothic"), 10));
    setCredentialStore(std::make_shared<MemoryCredentialStore>());

    demo::DemoPlan plan;
    plan.vehicles = 5;
    plan.firstMonth = QDate::currentDate();
    std::unique_ptr<sample::SampleInstall> install;
    try {
        install = std::make_unique<sample::SampleInstall>(programDir(), plan);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sample installation failed: %s\n", e.what());
        return 1;
    }
    const QString folder = install->folder();
    setProgramDir(folder);
    writeSamplePicture(QDir(folder).filePath(QStringLiteral("Sprash.png")));

    TDMOptions options;
    options.programDir = folder;
    options.executableName = QStringLiteral("vornex");
    TDM dm(std::move(options));
    ScopedDM installDM(dm);
    TSUM sum;
    ScopedSUM installSUM(sum);

    {
        TSprashForm splash(sample::SampleInstall::company(), folder);
        splash.show();
        splash.ProgressStart(splash.StatusBar1, 18);
        for (int i = 0; i < 11; ++i)
            splash.ProgressInc();
        save(&splash, QStringLiteral("splash"));
        splash.ProgressEnd();
    }
    {
        TMenuForm menu;
        save(&menu, QStringLiteral("menu"));
        menu.UpdateBtn->show();
        save(&menu, QStringLiteral("menu-update"));
        menu.UpdateBtn->hide();
        // The carry-over's progress in the menu's status bar.
        menu.ProgressStart(menu.StatusBar1, 17);
        for (int i = 0; i < 6; ++i)
            menu.ProgressInc();
        save(&menu, QStringLiteral("menu-carryover"));
        menu.ProgressEnd();
        menu.hide();
    }
    {
        TCtrlMstForm settings;
        settings.show();
        for (int page = 0; page < settings.pages.size(); ++page) {
            settings.TabSet1Change(page);
            save(&settings, QStringLiteral("settings-%1").arg(page + 1));
        }
        settings.setBackEnabled(false);
        settings.TabSet1Change(0);
        save(&settings, QStringLiteral("settings-new-database"));
        settings.setBackEnabled(true);
        settings.hide();
    }
    {
        // The department master: empty, and a department of the sample data loaded.
        TM_BusyoForm busyo;
        busyo.show();
        save(&busyo, QStringLiteral("busyo-empty"));
        const DataSet codes = query::SearchMaster(QStringLiteral("M20"), QString(), false, false);
        if (!codes.isEmpty() && busyo.Record().RecRead(codes.value(0, 0).toString(), 0)) {
            busyo.RecordLoaded = true;
            busyo.TBL2GUI();
            busyo.DeleteBtn->setEnabled(true);
            save(&busyo, QStringLiteral("busyo-loaded"));
        }
        busyo.hide();
    }
    {
        const QString readme = QDir(folder).filePath(QStringLiteral("readme.htm"));
        writeSampleReadme(readme);
        TBrowserForm browser;
        browser.Navigate(readme);
        save(&browser, QStringLiteral("browser"));
    }
    dm.shutdown();
    return failures == 0 ? 0 : 1;
}
