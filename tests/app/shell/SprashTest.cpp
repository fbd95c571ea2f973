// The splash window: its picture, texts with their shadows, where they sit, its size and place.
#include "Sprash.h"
#include "Common.h"
#include "TestProgramDir.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>

#include <gtest/gtest.h>

namespace vornex {
namespace {

// The ASSERT needs a function returning void, and on failure it leaves only this helper: the
// calling test is marked failed but runs on without its picture.
void writePicture(const QString &path, QSize size, const char *format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 60, 120));
    ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

// A QSize written as {} is (-1, -1), which isEmpty() counts as empty, so no file is written for
// it. The expected size without a picture is a real {0, 0}, not {}.
struct PictureCase {
    const char *name;
    QSize jpg;      // empty: no "Sprash.jpg"
    QSize png;      // empty: no "Sprash.png"
    QSize expected; // the picture the splash shows
};

class SprashPictureTest : public testing::TestWithParam<PictureCase> {};

TEST_P(SprashPictureTest, WindowFollowsThePicture) {
    const PictureCase &c = GetParam();
    test::TestProgramDir folder;
    if (!c.jpg.isEmpty())
        writePicture(folder.file(QStringLiteral("Sprash.jpg")), c.jpg, "JPG");
    if (!c.png.isEmpty())
        writePicture(folder.file(QStringLiteral("Sprash.png")), c.png, "PNG");

    // The pictures must lie in the folder before the form is built: its sizes are checked straight
    // after construction, without show().
    TSprashForm splash(QStringLiteral("テスト交通"), folder.path());
    EXPECT_EQ(splash.PictureSize(), c.expected);
    // The panel is 4 px larger than the picture both ways, so 300 x 200 gives 304 x 204; the
    // window adds the status bar's height below that.
    EXPECT_EQ(splash.ClientPanel->size(), c.expected + QSize(4, 4));
    EXPECT_EQ(splash.width(), c.expected.width() + 4);
    EXPECT_EQ(splash.height(), c.expected.height() + 4 + splash.StatusBar1->sizeHint().height());

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred by the picture's size, not the window's, so the 4 extra px and the status bar don't
    // shift it. Dividing by 2.0 keeps the half for RoundToInt: a 1920 px wide screen and a 321 px
    // picture give 799.5.
    EXPECT_EQ(splash.x(), screen.x() + RoundToInt((screen.width() - c.expected.width()) / 2.0));
    EXPECT_EQ(splash.y(), screen.y() + RoundToInt((screen.height() - c.expected.height()) / 2.0));
}

// The odd 321 x 241 brings in the half pixel on a screen with even sides. With both files present
// the JPG's size wins. The last argument names the cases, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pictures, SprashPictureTest,
    testing::Values(PictureCase{"none", {}, {}, {0, 0}},
                    PictureCase{"jpg", {300, 200}, {}, {300, 200}},
                    PictureCase{"png", {}, {321, 241}, {321, 241}},
                    PictureCase{"both_jpg_first", {300, 200}, {321, 241}, {300, 200}}),
    [](const testing::TestParamInfo<PictureCase> &info) { return std::string(info.param.name); });

TEST(SprashTest, TextsShadowsAndPlaces) {
    test::TestProgramDir folder;
    writePicture(folder.file(QStringLiteral("Sprash.png")), {480, 300}, "PNG");
    TSprashForm splash(QStringLiteral("テスト交通"), folder.path());
    splash.show();

    EXPECT_EQ(splash.TitleLabel->text(), QStringLiteral("テスト交通\n") + GetVersionInfoText(9));
    EXPECT_EQ(splash.VersionLabel->text(), QStringLiteral("Ver. ") + GetVersionInfoText(3));
    EXPECT_EQ(splash.NoticeLabel->text(), GetLegalNotice());
    // Without this, the comparison above would also pass if both texts were empty.
    EXPECT_FALSE(splash.NoticeLabel->text().isEmpty());

    // 20 px from the picture's edges: the version at the bottom, the notice bottom right.
    const QRect version = splash.VersionLabel->geometry();
    const QRect notice = splash.NoticeLabel->geometry();
    // Uses y + height because QRect::bottom() is one less, for historical reasons in Qt.
    EXPECT_EQ(version.y() + version.height(), 300 - 20);
    EXPECT_EQ(notice.y() + notice.height(), 300 - 20);
    EXPECT_EQ(notice.x() + notice.width(), 480 - 20);
    // Texts fit their labels (not cut off).
    for (QLabel *label : {splash.TitleLabel, splash.VersionLabel, splash.NoticeLabel})
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();

    const QList<QPair<QLabel *, QLabel *>> pairs = {{splash.TitleLabel, splash.TitleShadow},
                                                    {splash.VersionLabel, splash.VersionShadow},
                                                    {splash.NoticeLabel, splash.NoticeShadow}};
    for (const auto &[label, shadow] : pairs) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(shadow->text(), label->text());
        EXPECT_EQ(shadow->geometry(), label->geometry().translated(1, 1));
        // Drawn behind its label.
        const QObjectList siblings = label->parent()->children();
        // Qt paints sibling widgets in the order of the parent's child list, so the lower index
        // lies behind.
        EXPECT_LT(siblings.indexOf(shadow), siblings.indexOf(label));
        EXPECT_NE(shadow->palette().color(QPalette::WindowText),
                  label->palette().color(QPalette::WindowText));
    }
}

TEST(SprashTest, ProgressRunsInTheStatusBar) {
    test::TestProgramDir folder;
    writePicture(folder.file(QStringLiteral("Sprash.png")), {480, 300}, "PNG");
    TSprashForm splash(QStringLiteral("テスト交通"), folder.path());
    // isVisible() is true only when the parents are shown too, so the window must be shown before
    // the bar is checked.
    splash.show();
    splash.ProgressStart(splash.StatusBar1, 18);
    // 9 of the 18 steps given to ProgressStart make the 50 % expected below.
    for (int i = 0; i < 9; ++i)
        splash.ProgressInc();
    EXPECT_TRUE(splash.ProgressBar1->isVisible());
    EXPECT_EQ(splash.PercentLabel->text(), QStringLiteral("50 %"));
    EXPECT_EQ(splash.ProgressBar1->parentWidget(), splash.StatusBar1);
    splash.ProgressEnd();
    // The splash itself is still shown here, so it is ProgressEnd that hides the bar.
    EXPECT_FALSE(splash.ProgressBar1->isVisible());
}

} // namespace
} // namespace vornex
