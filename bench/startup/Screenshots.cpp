// Saves a picture of each window of the program, with sample data, into a folder:
//
//   vornex_screenshots DIR
//
// Run on the offscreen platform (scripts/screenshots.sh does) or under xvfb-run.
#include "BaseKensaku.h"
#include "BaseReport.h"
#include "Common.h"
#include "Credentials.h"
#include "CtrlMst.h"
#include "DM_Nyukin.h"
#include "DataModule.h"
#include "DialogMessageSink.h"
#include "E_Kinmuhyo.h"
#include "E_UntenNippou.h"
#include "Kinmuhyo.h"
#include "M_Busyo.h"
#include "M_Hacyakuchi.h"
#include "M_MusenSyaryou.h"
#include "M_Tokuisaki.h"
#include "M_Untensya.h"
#include "MisyukinGoukei.h"
#include "NyukinKensaku.h"
#include "NyukinNippou.h"
#include "Queries.h"
#include "ReportPainter.h"
#include "ReportPreview.h"
#include "RideImportForm.h"
#include "SampleInstall.h"
#include "ScopedYes.h"
#include "SeikyuKeisan.h"
#include "SeikyuKeisanForm.h"
#include "SeikyuReport.h"
#include "Sprash.h"
#include "SyaryoUriRepo.h"
#include "SysUpdate.h"
#include "TE_Nyukin.h"
#include "TokuisakiMotocho.h"
#include "UntenNippou.h"
#include "UntenNippouKensaku.h"
#include "UntenUriJyuni.h"
#include "ZipNoKensaku.h"
#include "menu.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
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

// Saves `window` with the message box that `action` opens over it, drawn in the middle of the
// window as the program centres it, and closes the box.
void saveWithMessage(QWidget *window, const QString &name, const std::function<void()> &action) {
    bool captured = false;
    std::function<void()> capture = [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || box == window) {
            QTimer::singleShot(20, capture);
            return;
        }
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QPixmap picture = window->grab();
        const QPixmap boxPicture = box->grab();
        QPainter p(&picture);
        const QPoint at((picture.width() - boxPicture.width()) / 2,
                        (picture.height() - boxPicture.height()) / 2);
        p.drawPixmap(at, boxPicture);
        p.setPen(QColor(80, 80, 80));
        p.drawRect(QRect(at, boxPicture.size()).adjusted(0, 0, -1, -1));
        p.end();
        const QString path = QDir(outputDir).filePath(name + QStringLiteral(".png"));
        if (picture.save(path)) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
        captured = true;
        if (auto *dialog = qobject_cast<QDialog *>(box))
            dialog->reject();
    };
    QTimer::singleShot(20, capture);
    action();
    if (!captured) {
        std::fprintf(stderr, "no message for %s\n", qPrintable(name));
        ++failures;
    }
}

// A master screen (`name`-empty, -loaded, -history, -check): empty; the first code of the
// sample data loaded; in history check mode on its older version after the name was changed to
// `renamed` and saved; and with the message of a failed check after `invalid` filled it in.
void saveMaster(TMasterForm &form, const QString &name, const QString &renamed,
                const std::function<void(TMasterForm &)> &invalid) {
    form.show();
    save(&form, name + QStringLiteral("-empty"));
    const DataSet codes = query::SearchMaster(form.Record().TBLNM, QString(), false, false);
    auto load = [&] {
        if (codes.isEmpty() || !form.Record().RecRead(codes.value(0, 0).toString(), 0))
            return false;
        form.RecordLoaded = true;
        form.TBL2GUI();
        form.DeleteBtn->setEnabled(true);
        return true;
    };
    if (load()) {
        save(&form, name + QStringLiteral("-loaded"));
        {
            sample::ScopedYes yes;
            // The name box follows the code box in every binding table.
            form.Bindings().at(1).edit->setText(renamed);
            form.SaveBtnClick();
            load();
            form.StatusBarClick();
            form.PreviousBtnClick();
        }
        save(&form, name + QStringLiteral("-history"));
    }
    form.ClearBtnClick();
    invalid(form);
    saveWithMessage(&form, name + QStringLiteral("-check"), [&] { form.SaveBtnClick(); });
    form.ClearBtnClick();
    form.hide();
}

// The daily report entry with the report the screenshots choose in its search.
class EntryWithReport : public TE_UntenNippouForm {
public:
    QString report;

protected:
    QString ChooseReport() override { return report; }
};

// The daily report entry (nippou-entry-empty, -loaded, -check): empty; a full 30-line report of
// the sample's customers saved, loaded and scrolled down to its last lines; and the message of
// a voucher date too far ahead.
void saveDailyReportEntry() {
    EntryWithReport entry;
    entry.show();
    save(&entry, QStringLiteral("nippou-entry-empty"));

    const DataSet customers = query::SearchMaster(QStringLiteral("M10"), QString(), false, false);
    const DataSet places = query::SearchMaster(QStringLiteral("M40"), QString(), false, false);
    const DataSet drivers = query::SearchMaster(QStringLiteral("M30"), QString(), false, false);
    const DataSet radios = query::SearchMaster(QStringLiteral("M50"), QString(), false, false);
    if (customers.isEmpty() || places.isEmpty() || drivers.isEmpty() || radios.isEmpty()) {
        std::fprintf(stderr, "the sample has no masters for the daily report\n");
        ++failures;
        return;
    }
    const QDate day = QDate::currentDate();
    entry.NSHiduke->setDate(day);
    entry.MusenNo->setText(radios.value(0, 0).toString());
    entry.MusenLookup();
    entry.UntensyuCD->setText(drivers.value(0, 0).toString());
    entry.UntensyuLookup();
    entry.SyusyaJikan->setText(QStringLiteral("0730"));
    entry.TaisyaJikan->setText(QStringLiteral("1815"));
    entry.SoukouKm->setValue(214.3);
    entry.JisyaKm->setValue(131.8);
    entry.JyousyaCnt->setValue(34);
    entry.JigoCnt->setValue(212);
    entry.ZeiCnt->setValue(34);
    entry.JyousyaPeople->setValue(41);
    entry.Nenryou->setValue(28.6);
    double fares = 0;
    for (TMeisaiData *line : std::as_const(entry.ddat)) {
        const int i = line->Index;
        line->TokuisakiCD->setText(customers.value(i % customers.rowCount(), 0).toString());
        entry.LookupLineCustomer(i);
        const double fare = 1800 + (i * 730) % 5200;
        fares += fare;
        line->Ryoukin->setValue(fare);
        line->HacchiCD->setText(places.value(i % places.rowCount(), 0).toString());
        entry.LookupLineDeparture(i);
        line->ChakuchiCD->setText(places.value((i + 3) % places.rowCount(), 0).toString());
        entry.LookupLineArrival(i);
        line->TicketNo->setText(QString::number(480100 + i * 7));
        if (i % 4 == 1)
            line->Kousoku->setValue(720);
        if (i % 5 == 2)
            line->Tekiyou->setText(QStringLiteral("待機１５分"));
    }
    entry.Misyu->setValue(fares);
    entry.Gensyu->setValue(38400);
    {
        sample::ScopedYes yes;
        entry.SaveBtnClick();
    }
    const DataSet saved = query::SearchDailyReports(day, day, drivers.value(0, 0).toString());
    double newest = 0;
    for (int r = 0; r < saved.rowCount(); ++r)
        newest = std::max(newest, saved.value(r, 0).toDouble());
    if (newest > 0) {
        entry.report = QString::number(newest, 'f', 0);
        entry.SearchBtnClick();
        entry.ddat.at(TE_UntenNippouForm::kLines - 1)->Tekiyou->setFocus();
        save(&entry, QStringLiteral("nippou-entry-loaded"));
    }
    entry.ClearBtnClick();
    entry.NSHiduke->setDate(day.addDays(60));
    entry.MusenNo->setText(radios.value(0, 0).toString());
    entry.MusenLookup();
    entry.UntensyuCD->setText(drivers.value(0, 0).toString());
    entry.UntensyuLookup();
    saveWithMessage(&entry, QStringLiteral("nippou-entry-check"), [&] { entry.SaveBtnClick(); });
    entry.NSHiduke->setDate(day);
    entry.hide();
}

// The daily report listing whose preview is saved as pictures instead of being shown: the
// preview window (`name`-preview) and the first page as the PDF has it (`name`-page1).
// The first page of a prepared report as a picture (`name`.png).
void savePage1(reporting::Report &report, const QString &name) {
    const reporting::PreparedReport &prepared = report.prepared();
    const QString page = QDir(outputDir).filePath(name + QStringLiteral(".png"));
    if (!prepared.pages.isEmpty() &&
        reporting::renderPageImage(prepared.pages.first(), 80).save(page)) {
        std::printf("%s\n", qPrintable(page));
    } else {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(page));
        ++failures;
    }
}

// The preview of a prepared report (`name`-preview) and its first page (`name`-page1).
void savePreview(reporting::Report &report, QWidget *over, const QString &name) {
    reporting::ReportPreview preview(report, over);
    preview.resize(900, 1000);
    preview.show();
    QCoreApplication::processEvents();
    preview.fitWidth();
    save(&preview, name + QStringLiteral("-preview"));
    savePage1(report, name + QStringLiteral("-page1"));
}

// A print screen whose preview is pictured instead of shown.
template <class Form> class ReportShot final : public Form {
public:
    QString name;

protected:
    void PreviewReport() override { savePreview(this->frxRepo, this, name); }
};
using ListingShot = ReportShot<TUntenNippouForm>;

// The invoice list whose previews are saved as pictures: `names` in the order of the prints.
class SeikyuShot final : public TSeikyuReportForm {
public:
    QStringList names;

protected:
    void PreviewReport() override {
        savePreview(frxRepo, this, names.isEmpty() ? QStringLiteral("seikyu") : names.takeFirst());
    }
};

// The payment entry with the voucher its search would answer.
class NyukinShot : public TE_NyukinForm {
public:
    QString voucher;

protected:
    QString ChooseVoucher() override { return voucher; }
};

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
    // Real message boxes, as the program shows them: some pictures show one over its window.
    setMessageSink(std::make_shared<DialogMessageSink>());

    // The postcode table the build made, for the customer master's look-up.
    const QString postcodes = programFile(kPostcodeTableFile);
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
    QFile::copy(postcodes, QDir(folder).filePath(kPostcodeTableFile));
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
        // The master screens; each check picture shows the check that is the screen's own.
        TM_BusyoForm busyo;
        saveMaster(busyo, QStringLiteral("busyo"), QStringLiteral("営業一課"), [&](TMasterForm &) {
            busyo.BuCode->setText(QStringLiteral("09"));
            busyo.BuName->setText(QStringLiteral("総務部"));
        });
        TM_UntensyaForm untensya;
        saveMaster(untensya, QStringLiteral("untensya"), QStringLiteral("山田一郎"),
                   [&](TMasterForm &) {
                       untensya.UntensyaName->setText(QStringLiteral("佐藤次郎"));
                       untensya.UntensyaKana->setText(QStringLiteral("ｻﾄｳｼﾞﾛｳ"));
                       untensya.BuCode->setText(QStringLiteral("99"));
                   });
        TM_HacyakuchiForm hacyakuchi;
        saveMaster(hacyakuchi, QStringLiteral("hacyakuchi"), QStringLiteral("新宿駅西口"),
                   [&](TMasterForm &) { hacyakuchi.TiKana->setText(QStringLiteral("ｼﾌﾞﾔ")); });
        TM_MusenSyaryouForm musen;
        saveMaster(musen, QStringLiteral("musen"), QStringLiteral("8888"), [&](TMasterForm &) {
            musen.MusenName->setText(QStringLiteral("1234"));
            musen.MusenBuCode->setText(QStringLiteral("99"));
        });
        TM_TokuisakiForm tokuisaki;
        saveMaster(tokuisaki, QStringLiteral("tokuisaki"), QStringLiteral("東都物産株式会社"),
                   [&](TMasterForm &) {
                       tokuisaki.TokuisakiName->setText(QStringLiteral("東都物産株式会社"));
                       tokuisaki.TikuNo->setText(QStringLiteral("9999"));
                   });
        // A build without the postcode data has no table, and the look-up would say so in a
        // message box that nobody closes.
        if (QFile::exists(postcodes)) {
            tokuisaki.show();
            tokuisaki.TokuisakiPostNo->setText(QStringLiteral("1000001"));
            tokuisaki.Address2->setText(QStringLiteral("旧住所"));
            tokuisaki.PostcodeLookup();
            save(&tokuisaki, QStringLiteral("tokuisaki-postcode"));
            tokuisaki.hide();
        } else {
            std::fprintf(stderr, "no postcode table: tokuisaki-postcode left out\n");
        }
    }
    {
        // The search list of the masters, over the sample's customers.
        TBaseKensakuForm list(QStringLiteral("得意先マスタ検索"));
        list.TBLNM = QStringLiteral("M10");
        list.SearchBtnClick();
        list.show();
        save(&list, QStringLiteral("search-list"));
        list.hide();
    }
    {
        // The report list's frame (list and totals strip) with a few rows of the sample.
        TBaseReportForm report(QStringLiteral("帳票一覧"));
        report.DataModel1->setHeaders(
            {QStringLiteral("コード"), QStringLiteral("名称"), QStringLiteral("金額")});
        report.DataModel1->setRows({{"0001", QStringLiteral("東都物産株式会社"), "12,000"},
                                    {"0002", QStringLiteral("協和食品合同会社"), "8,500"}});
        report.SumModel->setHeaders({QString(), QString(), QString()});
        report.SumModel->setRows({{QStringLiteral("合計"), QString(), "20,500"}});
        report.show();
        save(&report, QStringLiteral("report-list"));
        report.hide();
    }
    saveDailyReportEntry();
    {
        // The ride import window after checking a small meter file of the sample's first
        // driver, vehicle and customers with one unknown customer.
        const auto first = [](const QString &table) {
            const DataSet rows = query::SearchMaster(table, QStringLiteral(" "), false, false);
            return rows.isEmpty() ? QString() : rows.value(0, 0).toString().trimmed();
        };
        const QString day = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
        const QString line =
            day + u',' + first(QStringLiteral("M30")) + u',' + first(QStringLiteral("M50")) + u',';
        QFile csv(QDir(folder).filePath(QStringLiteral("meter.csv")));
        if (csv.open(QIODevice::WriteOnly))
            csv.write((QStringLiteral("日付,運転者,無線,得意先,料金,高速,チケット\r\n") + line +
                       first(QStringLiteral("M10")) + QStringLiteral(",1520,,A-1001\r\n") + line +
                       first(QStringLiteral("M10")) + QStringLiteral(",\"2,340\",600,A-1002\r\n") +
                       line + QStringLiteral("9999,980,,A-1003\r\n"))
                          .toUtf8());
        csv.close();
        TRideImportForm rides;
        rides.FileEdit->setText(csv.fileName());
        rides.show();
        rides.CheckFile();
        save(&rides, QStringLiteral("ride-import"));
        rides.hide();
    }
    {
        // The daily report search over this month's reports of the sample.
        TUntenNippouKensakuForm search;
        search.show();
        save(&search, QStringLiteral("nippou-search"));
        search.hide();
    }
    {
        // The daily report listing: this month of the sample's first driver, typed in and
        // looked up, then printed.
        ListingShot listing;
        listing.name = QStringLiteral("nippou-list");
        listing.show();
        const QDate today = QDate::currentDate();
        listing.YMHiduke->setDate(QDate(today.year(), today.month(), 1));
        listing.YMHiduke2->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
        const DataSet drivers = query::SearchMaster(QStringLiteral("M30"), QString(), false, false);
        listing.UntensyuCD->setText(drivers.isEmpty() ? QString() : drivers.value(0, 0).toString());
        listing.SpeedButton1Click();
        save(&listing, QStringLiteral("nippou-list"));
        {
            sample::ScopedYes yes; // the sample names no printer
            listing.LetSql();
        }
        listing.hide();
    }
    {
        // The work schedule entry: the sample's first driver this month with cautions and
        // violations of the working-time rules typed in and saved, February of a leap year, and
        // the print's first page of the saved month.
        const DataSet drivers = query::SearchMaster(QStringLiteral("M30"), QString(), false, false);
        TE_KinmuhyoForm kinmu;
        kinmu.show();
        const QDate today = QDate::currentDate();
        const QDate month(today.year(), today.month(), 1);
        kinmu.UntensyuCD->setText(drivers.isEmpty() ? QString() : drivers.value(0, 0).toString());
        kinmu.SpeedButton1Click();
        kinmu.YMHiduke->setDate(month);
        // Day shifts of 9 hours with two days off a week; the 3rd runs to 13:30 (a caution),
        // the 4th starts after 8 hours of rest and runs to 15:30 (a violation).
        const struct {
            int day;
            const char *in, *out;
            double total, overtime, night, wheel;
            const char *remark;
        } days[] = {
            {1, "0800", "1700", 8, 0, 0, 6.5, ""},
            {2, "0800", "1700", 8, 0, 0, 6.5, ""},
            {3, "0700", "2030", 12.5, 4.5, 0, 6.5, "応援"},
            {4, "0430", "2000", 14.5, 6.5, 0.5, 6.0, "早朝"},
            {5, "0800", "1700", 8, 0, 0, 6.5, ""},
            {8, "0800", "1800", 9, 1, 0, 7, ""},
            {9, "1800", "0300", 8, 0, 5, 2.5, "夜勤"},
            {10, "1800", "0300", 8, 0, 5, 2.5, "夜勤"},
        };
        for (const auto &d : days) {
            kinmu::TMeisaiData *row = kinmu.ddat.at(d.day - 1);
            row->Syusya->setText(QString::fromLatin1(d.in));
            row->Taisya->setText(QString::fromLatin1(d.out));
            row->YoteiSyusya->setText(QString::fromLatin1(d.in));
            row->YoteiTaisya->setText(QString::fromLatin1(d.out));
            row->Soujikan->setValue(d.total);
            row->Jikangai->setValue(d.overtime);
            row->Sinya->setValue(d.night);
            row->Handru->setValue(d.wheel);
            row->Sonota->setValue(d.total - d.overtime - d.night - d.wheel);
            row->Tekiyou->setText(QString::fromUtf8(d.remark));
        }
        kinmu.RefreshRows();
        save(&kinmu, QStringLiteral("kinmu-entry-rules"));
        {
            sample::ScopedYes yes;
            kinmu.SaveBtnClick();
        }
        kinmu.UntensyuCD->setText(drivers.isEmpty() ? QString() : drivers.value(0, 0).toString());
        kinmu.SpeedButton1Click();
        kinmu.YMHiduke->setDate(QDate(2024, 2, 1));
        kinmu.ScrollBox1->verticalScrollBar()->setValue(
            kinmu.ScrollBox1->verticalScrollBar()->maximum());
        save(&kinmu, QStringLiteral("kinmu-entry-feb2024"));
        kinmu.hide();

        ReportShot<TKinmuhyoForm> print;
        print.name = QStringLiteral("kinmu-print");
        print.show();
        save(&print, QStringLiteral("kinmu-print"));
        {
            sample::ScopedYes yes; // the sample names no printer
            print.PrintFor(month, drivers.isEmpty() ? QString() : drivers.value(0, 0).toString(),
                           drivers.isEmpty() ? QString() : drivers.value(0, 1).toString());
        }
        print.hide();
    }
    {
        // The payment entry: empty, a voucher of the sample with its lines, a failed check.
        NyukinShot nyukin;
        nyukin.show();
        save(&nyukin, QStringLiteral("nyukin-empty"));
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        const QDate last(today.year(), today.month(), today.daysInMonth());
        const DataSet vouchers = query::SearchPayments(first, last, QString());
        if (!vouchers.isEmpty()) {
            nyukin.voucher = QString::number(vouchers.value(0, 0).toDouble(), 'f', 0);
            nyukin.SearchBtnClick();
            // A bill on the last line, as a clerk would add one.
            nyukin.TorihikiCmb[2]->setCurrentText(QStringLiteral("手形"));
            nyukin.Amount[2]->setValue(250000);
            nyukin.Ginkou[2]->setText(QStringLiteral("みずなみ銀行 丸の内支店"));
            nyukin.Ginkou[2]->setCursorPosition(0);
            nyukin.Tegata[2]->setText(QStringLiteral("AB01234"));
            nyukin.Makibi[2]->setText(QStringLiteral("20261130"));
            save(&nyukin, QStringLiteral("nyukin-loaded"));
        }
        nyukin.ClearBtnClick();
        nyukin.TokuisakiCD->setText(QStringLiteral("0001"));
        nyukin.TorihikiCmb[1]->setCurrentText(QStringLiteral("振込"));
        saveWithMessage(&nyukin, QStringLiteral("nyukin-check"), [&] { nyukin.SaveBtnClick(); });
        nyukin.ClearBtnClick();
        nyukin.hide();

        // The payment search over this month's vouchers of the sample.
        TNyukinKensakuForm search;
        search.show();
        save(&search, QStringLiteral("nyukin-search"));
        search.hide();

        // The payment daily report's screen, and the first page of each order's report over
        // this month, as a picture and as the PDF.
        TNyukinNippouForm report;
        report.show();
        report.YMHiduke->setDate(first);
        report.YMHiduke2->setDate(last);
        save(&report, QStringLiteral("nyukin-nippou"));
        for (int order = 0; order < 2; ++order) {
            const DataSet rows = query::PaymentDailyReport(first, last, query::PaymentOrder(order));
            const QString name = QStringLiteral("nyukin-nippou-%1").arg(order);
            sample::ScopedYes yes; // no printer set: the warning answered
            report.PrintingSetup(QStringLiteral("入金日報"),
                                 QStringLiteral("\\02NyukinNppou_%1.fr3").arg(order), rows, 2);
            savePage1(report.frxRepo, name);
            report.frxRepo.exportPdf(QDir(outputDir).filePath(name + QStringLiteral(".pdf")));
        }
        report.hide();
    }
    {
        // The billing run's progress window in the middle of a run, the invoice list of this
        // month after its billing run, and the list's and the invoices' prints.
        TSeikyuKeisanForm progress;
        progress.show();
        progress.ProgressStart(progress.Panel1, 5);
        progress.ProgressInc();
        progress.ProgressInc();
        progress.PercentLabel2->setText(TSeikyuKeisan::kTitleNyukin);
        progress.ProgressBar2->setRange(0, 120);
        progress.ProgressBar2->setValue(45);
        save(&progress, QStringLiteral("seikyu-progress"));
        progress.ProgressEnd();
        progress.hide();

        SeikyuShot invoices;
        invoices.show();
        save(&invoices, QStringLiteral("seikyu-list"));
        invoices.names = {QStringLiteral("seikyu-1ran"), QStringLiteral("seikyu-invoice")};
        sample::ScopedYes yes; // the sample names no printer
        invoices.Print1ranBtnClick();
        invoices.SpeedButton1Click();
        invoices.PrintBtnClick();
        invoices.hide();
    }
    {
        // The outstanding summary of this month (billed as it opens), then its print.
        ReportShot<TMisyukinGoukeiForm> summary;
        summary.name = QStringLiteral("misyukin-goukei");
        summary.show();
        save(&summary, summary.name);
        {
            sample::ScopedYes yes; // the sample names no printer
            summary.PrintBtnClick();
        }
        summary.hide();
    }
    {
        // The customer ledger of this month for every customer, then the print of the first
        // customer's (a double-click on its row).
        ReportShot<TTokuisakiMotochoForm> ledger;
        ledger.name = QStringLiteral("tokuisaki-motocho");
        ledger.show();
        save(&ledger, ledger.name);
        {
            sample::ScopedYes yes;
            ledger.PrintBtnClick();
            ledger.name = QStringLiteral("tokuisaki-motocho-one");
            ledger.DataList1->selectRow(0);
            ledger.DataList1DblClick();
        }
        ledger.hide();
    }
    {
        // The drivers' sales ranking of this month with its chart, the vehicles' monthly sales
        // report, and their prints.
        ReportShot<TUntenUriJyuniForm> ranking;
        ranking.name = QStringLiteral("uriage-jyuni");
        ranking.show();
        save(&ranking, ranking.name);
        ReportShot<TSyaryoUriRepoForm> vehicles;
        vehicles.name = QStringLiteral("syaryo-uri");
        vehicles.show();
        save(&vehicles, vehicles.name);
        {
            sample::ScopedYes yes; // the sample names no printer
            ranking.PrintBtnClick();
            vehicles.PrintBtnClick();
        }
        ranking.hide();
        vehicles.hide();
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
