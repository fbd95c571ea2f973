/*
 * Shows version texts and a splash picture on a settings page, and lets the user replace or delete
 * that picture, start an external program or open a home page. clear() refills the page from the
 * version information and the program folder. The splash file on disk is the only state: choosing
 * and clearing both change the file first and then call ShowSplashPreview(), which reads it again.
 * The program name and the page address come from the ini file at the moment of the click.
 */
#include "ctrl_About.h"

#include "Common.h"
#include "DataModule.h"
#include "IniFile.h"
#include "RunProgram.h"

#include "ui_ctrl_About.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QUrl>

namespace vornex {

namespace {

// Gives the fallback when there is no data module or ini file, so the page can also be used
// without them.
QString iniText(const QString &section, const QString &key, const QString &fallback) {
    return DM && DM->ini ? DM->ini->ReadString(section, key, fallback) : fallback;
}

} // namespace

TFrAbout::TFrAbout(QWidget *parent) : TFrTblBase(parent), ui_(std::make_unique<Ui::FrAbout>()) {
    // Creates the widgets; the public pointers below are only shortcuts to them and must be set
    // after this call. The page owns the widgets as their parent.
    ui_->setupUi(this);
    ProductLabel = ui_->ProductLabel;
    VersionLabel = ui_->VersionLabel;
    CopyrightLabel = ui_->CopyrightLabel;
    CommentLabel = ui_->CommentLabel;
    Memo1 = ui_->Memo1;
    HomePageLink = ui_->HomePageLink;
    GroupBox1 = ui_->GroupBox1;
    Image1 = ui_->Image1;
    ImageBtn = ui_->ImageBtn;
    ImageClearBtn = ui_->ImageClearBtn;
    Memo2 = ui_->Memo2;
    InitBtn = ui_->InitBtn;

    // The explanation reads as a note on the group's own background rather than a field, and
    // shows its four lines whole in whatever font the screen has.
    QPalette plain = Memo2->palette();
    plain.setColor(QPalette::Base, Qt::transparent);
    Memo2->setPalette(plain);
    Memo2->setFixedHeight(4 * fontMetrics().lineSpacing() + 12);
    // Wide enough for the first line of the explanation plus 16 pixels of margin; the text must
    // already have been set by setupUi().
    Memo2->setMinimumWidth(
        fontMetrics().horizontalAdvance(Memo2->toPlainText().section(u'\n', 0, 0)) + 16);

    // The lambda drops the bool that clicked carries, so that screenWidth keeps its default 0 and
    // the primary screen is measured.
    connect(ImageBtn, &QPushButton::clicked, this, [this] { ImageBtnClick(); });
    connect(ImageClearBtn, &QPushButton::clicked, this, [this] { ImageClearBtnClick(); });
    connect(InitBtn, &QPushButton::clicked, this, [this] { InitBtnClick(); });
    connect(HomePageLink, &QLabel::linkActivated, this, [this] { HomePageLinkClick(); });
}

// Defined here because the unique_ptr needs the complete Ui::FrAbout to delete it, and the header
// only declares that type.
TFrAbout::~TFrAbout() = default;

QString TFrAbout::SplashFile() {
    return programFile(QStringLiteral("Sprash.jpg"));
}

// With a 1920 pixel screen a is 960: a 4000 x 3000 picture becomes 960 x 720, a 3000 x 4000 one
// 720 x 960, and a square one 960 x 960. The products are formed in 64 bits so that large pictures
// do not overflow.
QSize TFrAbout::SplashSize(const QSize &source, int screenWidth) {
    const qint64 a = screenWidth / 2;
    const qint64 w = source.width();
    const qint64 h = source.height();
    // The default QSize is invalid, which ImageBtnClick() takes as the sign to copy the file
    // unscaled.
    if (w <= 0 || h <= 0 || a <= 0)
        return {};
    if (w < h)
        return QSize(int(w * a / h), int(a));
    return QSize(int(a), int(h * a / w));
}

void TFrAbout::clear() {
    ProductLabel->setText(QStringLiteral("製品名: ") + GetVersionInfoText(4));
    VersionLabel->setText(QStringLiteral("バージョン ") + GetVersionInfoText(3));
    CopyrightLabel->setText(QStringLiteral("著作権 ") + GetLegalNotice());
    Memo1->setPlainText(GetVersionInfoText(2) + QLatin1Char('\n') + GetVersionInfoText(0));
    ShowSplashPreview();
}

void TFrAbout::ShowSplashPreview() {
    Image1->clear();
    for (const char *name : {"Sprash.jpg", "Sprash.png"}) {
        const QString file = programFile(QString::fromLatin1(name));
        if (!QFileInfo::exists(file))
            continue;
        const QImage image(file);
        if (!image.isNull())
            Image1->setPixmap(QPixmap::fromImage(image.scaled(
                Image1->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        // The first file that exists ends the search, even if it cannot be decoded; the preview
        // then stays empty and the PNG is not tried.
        return;
    }
}

void TFrAbout::ImageBtnClick(int screenWidth) {
    const QString source =
        chooser_
            ? chooser_()
            : QFileDialog::getOpenFileName(
                  this, QStringLiteral("画像指定"), QString(),
                  QStringLiteral("JPEG イメージファイル (*.jpg);;JPEG イメージファイル (*.jpeg)"));
    if (source.isEmpty())
        return;
    if (screenWidth <= 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        screenWidth = screen ? screen->geometry().width() : 0;
    }
    const QString target = SplashFile();
    // Neither QFile::copy nor QSaveFile creates missing folders, so this comes before both
    // branches.
    QDir().mkpath(QFileInfo(target).absolutePath());

    QImageReader reader(source);
    const QSize size = SplashSize(reader.size(), screenWidth);
    bool written = false;
    if (!size.isValid()) {
        // Not readable as a picture: kept as it is, as the splash window shows what it can.
        QFile::remove(target);
        // QFile::copy refuses to overwrite, hence the removal just before.
        written = QFile::copy(source, target);
    } else {
        const QImage image = reader.read();
        if (!image.isNull()) {
            // QSaveFile replaces the target only at commit(). If opening, scaling or encoding
            // fails, the chain stops before it and the previous picture remains. The aspect ratio
            // can be ignored because size already keeps the proportion.
            QSaveFile file(target);
            written = file.open(QIODevice::WriteOnly) &&
                      image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .save(&file, "JPG", 90) &&
                      file.commit();
        }
    }
    if (!written)
        ShowError(QStringLiteral("スプラッシュスクリーンを保存できませんでした\r\n") + target);
    // Runs after a failure too, so the preview shows what the folder really holds.
    ShowSplashPreview();
}

void TFrAbout::ImageClearBtnClick() {
    QFile::remove(SplashFile());
    // A "Sprash.png" in the program folder is not deleted and appears in the preview from now on.
    ShowSplashPreview();
}

void TFrAbout::InitBtnClick() {
    const QString program = iniText(QStringLiteral("System"), QStringLiteral("OptionProgram"),
                                    QStringLiteral("option.exe"))
                                .trimmed();
    // The dialog stays on screen while the program runs; nothing in it may be pressed meanwhile.
    QWidget *top = window();
    top->setEnabled(false);
    RunProgram(program, QString(), QString(), false, true);
    top->setEnabled(true);
}

void TFrAbout::HomePageLinkClick() {
    const QString page = iniText(QStringLiteral("System"), QStringLiteral("HomePage"), QString());
    const QUrl url(page.trimmed(), QUrl::StrictMode);
    // An address written without its scheme still parses as a valid relative URL, so the scheme is
    // checked separately.
    if (page.trimmed().isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        ShowError(QStringLiteral("ホームページのアドレスが設定されていません"));
        return;
    }
    if (!QDesktopServices::openUrl(url))
        ShowError(QStringLiteral("ブラウザを開けませんでした"));
}

} // namespace vornex
