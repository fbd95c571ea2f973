#include "ctrl_About.h"

#include "Common.h"
#include "DataModule.h"
#include "IniFile.h"
#include "RunProgram.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace vornex {

namespace {

const QSize kPreviewSize(180, 120);

QString iniText(const QString &section, const QString &key, const QString &fallback) {
    return DM && DM->ini ? DM->ini->ReadString(section, key, fallback) : fallback;
}

} // namespace

TFrAbout::TFrAbout(QWidget *parent) : TFrTblBase(parent) {
    setObjectName(QStringLiteral("FrAbout"));

    ProductLabel = new QLabel(this);
    ProductLabel->setObjectName(QStringLiteral("ProductLabel"));
    VersionLabel = new QLabel(this);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    CopyrightLabel = new QLabel(this);
    CopyrightLabel->setObjectName(QStringLiteral("CopyrightLabel"));
    CommentLabel = new QLabel(QStringLiteral("コメント"), this);
    CommentLabel->setObjectName(QStringLiteral("CommentLabel"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFixedHeight(64);
    HomePageLink = new QLabel(
        QStringLiteral("<a href=\"home\">ソフトウェアについて（作者ホームページを表示します）</a>"),
        this);
    HomePageLink->setObjectName(QStringLiteral("HomePageLink"));
    HomePageLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                          Qt::LinksAccessibleByKeyboard);

    GroupBox1 = new QGroupBox(QStringLiteral("スプラッシュスクリーン"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Image1 = new QLabel(GroupBox1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(kPreviewSize);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setFrameShape(QFrame::StyledPanel);
    ImageBtn = new QPushButton(QStringLiteral("画像指定"), GroupBox1);
    ImageBtn->setObjectName(QStringLiteral("ImageBtn"));
    ImageClearBtn = new QPushButton(QStringLiteral("クリア"), GroupBox1);
    ImageClearBtn->setObjectName(QStringLiteral("ImageClearBtn"));
    Memo2 = new QPlainTextEdit(GroupBox1);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    Memo2->setPlainText(QStringLiteral("スプラッシュスクリーンとは起動時に表示される画像です\n"
                                       "お好みの写真を起動時に設定することができます\n"
                                       "指定された写真はサイズは長辺が画面の横幅の\n"
                                       "半分になるように自動縮小され保存されます"));
    Memo2->setFrameShape(QFrame::NoFrame);
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Read as a note of the group rather than a field.
    QPalette plain = Memo2->palette();
    plain.setColor(QPalette::Base, plain.color(QPalette::Window));
    Memo2->setPalette(plain);
    Memo2->setFocusPolicy(Qt::NoFocus);
    Memo2->setFixedHeight(4 * fontMetrics().lineSpacing() + 12);
    Memo2->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral(
                               "スプラッシュスクリーンとは起動時に表示される画像です")) +
                           16);
    InitBtn = new QPushButton(QStringLiteral("初期設定"), this);
    InitBtn->setObjectName(QStringLiteral("InitBtn"));

    // The preview with its two buttons below it, the explanation beside them.
    auto *splash = new QGridLayout(GroupBox1);
    splash->addWidget(Image1, 0, 0, 1, 2);
    splash->addWidget(ImageBtn, 1, 0);
    splash->addWidget(ImageClearBtn, 1, 1);
    splash->addWidget(Memo2, 0, 2, 2, 1, Qt::AlignTop);
    splash->setColumnStretch(2, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(ProductLabel);
    layout->addWidget(VersionLabel);
    layout->addWidget(CopyrightLabel);
    layout->addWidget(CommentLabel);
    layout->addWidget(Memo1);
    layout->addWidget(HomePageLink);
    layout->addWidget(GroupBox1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(InitBtn);
    layout->addLayout(bottom);
    layout->addStretch(1);

    connect(ImageBtn, &QPushButton::clicked, this, [this] { ImageBtnClick(); });
    connect(ImageClearBtn, &QPushButton::clicked, this, [this] { ImageClearBtnClick(); });
    connect(InitBtn, &QPushButton::clicked, this, [this] { InitBtnClick(); });
    connect(HomePageLink, &QLabel::linkActivated, this, [this] { HomePageLinkClick(); });
}

QString TFrAbout::SplashFile() {
    return programFile(QStringLiteral("Sprash.jpg"));
}

QSize TFrAbout::SplashSize(const QSize &source, int screenWidth) {
    const qint64 a = screenWidth / 2;
    const qint64 w = source.width();
    const qint64 h = source.height();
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
            Image1->setPixmap(QPixmap::fromImage(
                image.scaled(kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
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
    QDir().mkpath(QFileInfo(target).absolutePath());

    QImageReader reader(source);
    const QSize size = SplashSize(reader.size(), screenWidth);
    bool written = false;
    if (!size.isValid()) {
        // Not readable as a picture: kept as it is, as the splash window shows what it can.
        QFile::remove(target);
        written = QFile::copy(source, target);
    } else {
        const QImage image = reader.read();
        if (!image.isNull()) {
            QSaveFile file(target);
            written = file.open(QIODevice::WriteOnly) &&
                      image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .save(&file, "JPG", 90) &&
                      file.commit();
        }
    }
    if (!written)
        ShowError(QStringLiteral("スプラッシュスクリーンを保存できませんでした\r\n") + target);
    ShowSplashPreview();
}

void TFrAbout::ImageClearBtnClick() {
    QFile::remove(SplashFile());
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
    if (page.trimmed().isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        ShowError(QStringLiteral("ホームページのアドレスが設定されていません"));
        return;
    }
    if (!QDesktopServices::openUrl(url))
        ShowError(QStringLiteral("ブラウザを開けませんでした"));
}

} // namespace vornex
