/*
 * Builds a fixed-size splash window around a picture, with title, version and notice texts laid
 * over it. The constructor does all the work in one pass: it loads the picture, creates the labels
 * through makeLabel, sets and measures their texts, places them from the picture's size, copies
 * each to its shadow, and then fixes and centres the window. That order matters, because each
 * stage uses sizes or positions set by the one before.
 */
#include "Sprash.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>

namespace vornex {

namespace {

constexpr int kBorder = 4;   // the window is the picture plus this much in each direction
constexpr int kEdgeGap = 20; // labels keep this distance from the picture's edges
constexpr int kDesignedLeft = 24;
constexpr int kTitleTop = 24;

QPixmap loadPicture(const QString &folder) {
    for (const char *name : {"Sprash.jpg", "Sprash.png"}) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        if (!QFile::exists(path))
            continue;
        // A file that is there but cannot be read shows no picture, like a missing one; the
        // PNG is only the fallback for a missing JPEG.
        return QPixmap(path);
    }
    // The null pixmap gives picture_ the size (0, 0), from which the constructor goes on without a
    // special case.
    return {};
}

} // namespace

TSprashForm::TSprashForm(const QString &company, const QString &imageFolder, QWidget *parent)
    : TBaseForm(QStringLiteral("Sprash"), parent) {
    setObjectName(QStringLiteral("SprashForm"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    const QPixmap pixmap = loadPicture(imageFolder);
    picture_ = pixmap.isNull() ? QSize(0, 0) : pixmap.size();

    Image1 = new QLabel(ClientPanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(pixmap);
    // A picture of 600 x 400 gives an area of 604 x 404.
    const QSize area = picture_ + QSize(kBorder, kBorder);
    Image1->setGeometry(QRect(QPoint(0, 0), area));

    // Shadows first: a sibling made later is drawn on top.
    const QColor text(Qt::white);
    const QColor shadow(0x80, 0x80, 0x80);
    TitleShadow = makeLabel(QStringLiteral("TitleShadow"), 28, true, shadow);
    TitleLabel = makeLabel(QStringLiteral("TitleLabel"), 28, true, text);
    NoticeShadow = makeLabel(QStringLiteral("NoticeShadow"), 12, false, shadow);
    NoticeLabel = makeLabel(QStringLiteral("NoticeLabel"), 12, false, text);
    VersionShadow = makeLabel(QStringLiteral("VersionShadow"), 14, false, shadow);
    VersionLabel = makeLabel(QStringLiteral("VersionLabel"), 14, false, text);

    TitleLabel->setText(company + QLatin1Char('\n') + GetVersionInfoText(9));
    VersionLabel->setText(QStringLiteral("Ver. ") + GetVersionInfoText(3));
    NoticeLabel->setText(GetLegalNotice());
    for (QLabel *label : {TitleLabel, VersionLabel, NoticeLabel})
        label->adjustSize();

    const int width = picture_.width();
    const int height = picture_.height();
    TitleLabel->move(kDesignedLeft, kTitleTop);
    // Needs the height that adjustSize() has just set. With a picture 400 high and a label 20
    // high, the top is 400 - 20 - 20 = 360.
    VersionLabel->move(kDesignedLeft, height - kEdgeGap - VersionLabel->height());
    NoticeLabel->move(width - kEdgeGap - NoticeLabel->width(),
                      height - kEdgeGap - NoticeLabel->height());
    const QList<QPair<QLabel *, QLabel *>> pairs = {
        {TitleLabel, TitleShadow}, {VersionLabel, VersionShadow}, {NoticeLabel, NoticeShadow}};
    // Runs after the moves, since a shadow takes over the final text and geometry of its label; a
    // later change to a label would not reach its shadow.
    for (const auto &[label, copy] : pairs) {
        copy->setText(label->text());
        copy->setGeometry(label->geometry().translated(1, 1));
    }

    // The window follows the picture even when the status bar would like to be wider.
    FormLayout->setSizeConstraint(QLayout::SetNoConstraint);
    ClientPanel->setFixedSize(area);
    setFixedSize(area.width(), area.height() + StatusBar1->sizeHint().height());

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // Half the space left beside the picture: a screen 1920 wide and a picture 600 wide give
        // 660. The screen's own origin is added because a primary screen need not start at (0, 0).
        move(s.x() + int(RoundToInt((s.width() - width) / 2.0)),
             s.y() + int(RoundToInt((s.height() - height) / 2.0)));
    }
}

QLabel *TSprashForm::makeLabel(const QString &name, int pixelSize, bool bold,
                               const QColor &colour) {
    // As a child of Image1 the label is drawn over the picture, is positioned in Image1's
    // coordinates and is deleted with it.
    auto *label = new QLabel(Image1);
    label->setObjectName(name);
    QFont f = font();
    // Set in pixels, not points, so the text keeps its proportion to the picture whatever the
    // screen's resolution.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

} // namespace vornex
