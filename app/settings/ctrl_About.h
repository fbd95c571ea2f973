#pragma once

// TFrAbout: the about page of the settings dialog (the second "システム情報" tab): the version
// fields, a link to the supplier's home page, the splash picture shown at start (chosen, scaled
// and stored as "Sprash.jpg" in the program folder, or cleared) and the button that starts the
// external initial-settings program. Stores no setting. Laid out in ctrl_About.ui.

#include "ctrl_Base.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace Ui {
class FrAbout;
}

namespace vornex {

class TFrAbout : public TFrTblBase {
    Q_OBJECT
public:
    // Answers the picture file the clerk chose, or an empty text when cancelled.
    using FileChooser = std::function<QString()>;

    explicit TFrAbout(QWidget *parent = nullptr);
    ~TFrAbout() override;

    // Fills the version labels and the memo and shows the splash preview.
    void clear() override;

    // "画像指定": the chosen picture scaled so that its long side is half the width of the
    // screen (`screenWidth`, 0: the primary screen's) and saved as "Sprash.jpg" in the program
    // folder, replacing it; a file that cannot be read as a picture is copied unchanged. Then
    // the preview is refreshed. A failure to write shows a message.
    void ImageBtnClick(int screenWidth = 0);
    // "クリア": deletes "Sprash.jpg" and refreshes the preview.
    void ImageClearBtnClick();
    // The preview: "Sprash.jpg" of the program folder, else "Sprash.png", else nothing.
    void ShowSplashPreview();
    // "初期設定": starts the program of "System"/"OptionProgram" of vornex.ini (default
    // "option.exe", relative to the current directory), visible, and waits for its end with the
    // dialog disabled; a missing program gets the launcher's message.
    void InitBtnClick();
    // The link: opens "System"/"HomePage" of vornex.ini in the browser; a message when none is
    // set.
    void HomePageLinkClick();

    // The stored size of a splash picture of `source` size: the long side a = screenWidth / 2,
    // the other side in proportion, fraction dropped (a width smaller than the height makes the
    // height the long side). Small pictures are enlarged alike.
    static QSize SplashSize(const QSize &source, int screenWidth);
    // The file of the splash picture: "Sprash.jpg" in the program folder.
    static QString SplashFile();

    // Start: a file dialog for JPEG files.
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    QLabel *ProductLabel = nullptr;   // "製品名: " + internal name
    QLabel *VersionLabel = nullptr;   // "バージョン " + file version
    QLabel *CopyrightLabel = nullptr; // "著作権 " + legal notice
    QLabel *CommentLabel = nullptr;   // "コメント"
    QPlainTextEdit *Memo1 = nullptr;  // file description, then comments
    QLabel *HomePageLink = nullptr;
    QGroupBox *GroupBox1 = nullptr;       // "スプラッシュスクリーン"
    QLabel *Image1 = nullptr;             // the preview
    QPushButton *ImageBtn = nullptr;      // "画像指定"
    QPushButton *ImageClearBtn = nullptr; // "クリア"
    QPlainTextEdit *Memo2 = nullptr;      // the explanation
    QPushButton *InitBtn = nullptr;       // "初期設定"

private:
    std::unique_ptr<Ui::FrAbout> ui_;
    FileChooser chooser_;
};

} // namespace vornex
