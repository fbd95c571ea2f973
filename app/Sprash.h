#pragma once

// TSprashForm: the splash window the main menu shows while it creates the screens. It exists
// only during the creation of the menu.

#include "Base.h"
#include "Common.h"

#include <QSize>

class QLabel;

namespace vornex {

class TSprashForm : public TBaseForm {
    Q_OBJECT
public:
    // Builds the window, not shown yet:
    // - the picture "Sprash.jpg" of `imageFolder`, else "Sprash.png" there, else none;
    // - TitleLabel: `company`, a line break and the product name; VersionLabel: "Ver. " and the
    //   file version; NoticeLabel: the legal notice. Each has a grey shadow copy (same text) one
    //   pixel right and one pixel down behind it;
    // - VersionLabel 20 px above the bottom edge of the picture at its designed left edge,
    //   NoticeLabel 20 px from the bottom and right edges of the picture;
    // - the window: the picture plus 4 px in width and height, the status bar (which hosts the
    //   progress display) below it; placed so that the picture is centred on the primary screen.
    // Without a picture the window is 4 x 4 px above its status bar, in the middle of the screen.
    explicit TSprashForm(const QString &company, const QString &imageFolder = programDir(),
                         QWidget *parent = nullptr);

    // The size of the picture loaded, (0, 0) without one.
    QSize PictureSize() const { return picture_; }

    QLabel *Image1 = nullptr;
    QLabel *TitleLabel = nullptr;
    QLabel *TitleShadow = nullptr;
    QLabel *NoticeLabel = nullptr;
    QLabel *NoticeShadow = nullptr;
    QLabel *VersionLabel = nullptr;
    QLabel *VersionShadow = nullptr;

private:
    QLabel *makeLabel(const QString &name, int pixelSize, bool bold, const QColor &colour);
    QSize picture_;
};

} // namespace vornex
