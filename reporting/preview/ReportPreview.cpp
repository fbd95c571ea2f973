/*
 * Shows a prepared report in a dialog with a toolbar for printing, saving, zooming and paging. The
 * canvas holds the zoom and the top of each page, while the scroll bar's position is the one
 * source for the current page; page box and labels are refreshed from these. Page commands go
 * through goToPage() and zoom commands through setZoom(), which ends in goToPage(). The dialog and
 * its canvas refer to the caller's report without copying it, so the report must outlive them.
 */
#include "ReportPreview.h"

#include "Common.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace vornex::reporting {

namespace {
constexpr int kGap = 12; // pixels around and between pages
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 5.0;
} // namespace

// The pages, stacked, painted only where they are exposed.
class PreviewCanvas : public QWidget {
public:
    // Keeps a reference to the pages, which must live as long as the canvas. Page positions are
    // computed here and on a zoom change only, so the number and sizes of the pages must not
    // change while the canvas is in use.
    PreviewCanvas(const PreparedReport &report, QWidget *parent)
        : QWidget(parent), report_(report) {
        // Qt then skips erasing the background, so paintEvent() has to cover the whole exposed
        // area; its first fillRect() does.
        setAttribute(Qt::WA_OpaquePaintEvent);
        relayout();
    }

    double zoom() const { return zoom_; }
    void setZoom(double zoom) {
        // The limits are applied here, so callers may pass any factor: from 4.5, zooming in asks
        // for 5.625 and gets 5.
        zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
        relayout();
        update();
    }
    // Zoom 1 is the paper's real size at the screen's logical resolution: at 96 dpi about 3.78
    // pixels per mm, which makes an A4 page 794 by 1123 pixels.
    double pixelsPerMm() const { return zoom_ * logicalDpiX() / 25.4; }

    // Top of each page in canvas pixels.
    int pageTop(int index) const { return tops_.value(index, 0); }
    // The last page that starts at or above y. The gap below a page therefore belongs to that
    // page, and a y above the first page, or a report without pages, gives 0.
    int pageIndexAt(int y) const {
        int index = 0;
        for (int i = 0; i < tops_.size(); ++i) {
            if (tops_[i] <= y)
                index = i;
        }
        return index;
    }
    QSize pageSize(int index) const {
        const QSizeF mm = report_.pages.value(index).size;
        return QSize(int(std::lround(mm.width() * pixelsPerMm())),
                     int(std::lround(mm.height() * pixelsPerMm())));
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor(0x80, 0x80, 0x80));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        for (int i = 0; i < report_.pages.size(); ++i) {
            const QSize size = pageSize(i);
            // A page narrower than the widest one is centred.
            const QRect rect((width() - size.width()) / 2, tops_[i], size.width(), size.height());
            if (!rect.intersects(event->rect()))
                continue;
            painter.fillRect(rect.translated(3, 3), QColor(0x50, 0x50, 0x50));
            painter.fillRect(rect, Qt::white);
            // Clip and origin apply to one page; without the restore below, the next page would be
            // shifted by this one's position.
            painter.save();
            painter.setClipRect(rect);
            painter.translate(rect.topLeft());
            paintPage(painter, report_.pages[i], pixelsPerMm());
            painter.restore();
        }
    }

private:
    // Stacks the pages with a gap before, between and after them. Two A4 pages at zoom 1 and 96
    // dpi start at 12 and 12 + 1123 + 12 = 1147. paintEvent() indexes `tops_` by page number, so
    // there must be one entry per page.
    void relayout() {
        tops_.clear();
        int y = kGap;
        int widest = 0;
        for (int i = 0; i < report_.pages.size(); ++i) {
            tops_ << y;
            const QSize size = pageSize(i);
            y += size.height() + kGap;
            widest = std::max(widest, size.width());
        }
        // The scroll area takes its scroll ranges from this size.
        setFixedSize(widest + 2 * kGap, y);
    }

    const PreparedReport &report_;
    double zoom_ = 1.0;
    QList<int> tops_;
};

ReportPreview::ReportPreview(Report &report, QWidget *parent)
    : QDialog(parent), report_(report), saveFolder_(QDir::currentPath()) {
    setWindowTitle(report.name().isEmpty() ? QStringLiteral("プレビュー")
                                           : QStringLiteral("プレビュー - %1").arg(report.name()));
    resize(1000, 760);

    auto *toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolbar->addAction(QStringLiteral("印刷"), this, [this] { printReport(); });
    toolbar->addAction(QStringLiteral("PDF保存"), this, [this] { savePdf(); });
    toolbar->addAction(QStringLiteral("CSV保存"), this, [this] { saveCsv(); });
    toolbar->addAction(QStringLiteral("テキスト保存"), this, [this] { saveText(); });
    toolbar->addSeparator();
    toolbar->addAction(QStringLiteral("拡大"), this, [this] { zoomIn(); });
    toolbar->addAction(QStringLiteral("縮小"), this, [this] { zoomOut(); });
    toolbar->addAction(QStringLiteral("幅に合わせる"), this, [this] { fitWidth(); });
    toolbar->addAction(QStringLiteral("ページ全体"), this, [this] { fitPage(); });
    zoomLabel_ = new QLabel(toolbar);
    zoomLabel_->setMinimumWidth(60);
    zoomLabel_->setAlignment(Qt::AlignCenter);
    toolbar->addWidget(zoomLabel_);
    toolbar->addSeparator();
    toolbar->addAction(QStringLiteral("先頭"), this, [this] { goToPage(1); });
    toolbar->addAction(QStringLiteral("前"), this, [this] { goToPage(currentPage() - 1); });
    pageBox_ = new QSpinBox(toolbar);
    pageBox_->setMinimum(1);
    toolbar->addWidget(pageBox_);
    pageTotal_ = new QLabel(toolbar);
    toolbar->addWidget(pageTotal_);
    toolbar->addAction(QStringLiteral("次"), this, [this] { goToPage(currentPage() + 1); });
    toolbar->addAction(QStringLiteral("最後"), this, [this] { goToPage(pageCount()); });
    toolbar->addSeparator();
    toolbar->addAction(QStringLiteral("閉じる"), this, &QDialog::reject);

    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    canvas_ = new PreviewCanvas(report_.prepared(), scroll_);
    scroll_->setWidget(canvas_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(scroll_, 1);

    connect(pageBox_, &QSpinBox::editingFinished, this, [this] { goToPage(pageBox_->value()); });
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { updatePageControls(); });
    // Comes last because it reads the canvas and scroll bar and writes the page box and labels,
    // all of which must exist by then.
    updatePageControls();
}

ReportPreview::~ReportPreview() {
    // The children are destroyed after this object; their signals must not reach it then.
    disconnect(scroll_->verticalScrollBar(), nullptr, this, nullptr);
    disconnect(pageBox_, nullptr, this, nullptr);
}

int ReportPreview::pageCount() const {
    return int(report_.prepared().pages.size());
}

int ReportPreview::currentPage() const {
    // The page that holds the line a third of the way down the view.
    const int y = scroll_->verticalScrollBar()->value() + scroll_->viewport()->height() / 3;
    return canvas_->pageIndexAt(y) + 1;
}

// Accepts any number and clamps it, so the previous and next actions need no checks at the ends.
// The inner max keeps the range valid when there are no pages. Half a gap stays visible above the
// page.
void ReportPreview::goToPage(int page) {
    const int index = std::clamp(page, 1, std::max(1, pageCount())) - 1;
    scroll_->verticalScrollBar()->setValue(canvas_->pageTop(index) - kGap / 2);
    // The scroll bar sends no signal when its value does not change, for instance at the end of
    // the document, yet the page box may hold a number to be corrected.
    updatePageControls();
}

double ReportPreview::zoom() const {
    return canvas_->zoom();
}

// The page is read before the zoom changes, because the same scroll position then falls on another
// page. The view ends at the top of that page; the place within it is not kept.
void ReportPreview::setZoom(double zoom) {
    const int page = currentPage();
    canvas_->setZoom(zoom);
    goToPage(page);
}

void ReportPreview::zoomIn() {
    setZoom(zoom() * 1.25);
}

void ReportPreview::zoomOut() {
    setZoom(zoom() / 1.25);
}

// Fits the current page, not the widest one. With a viewport of 818 pixels and a visible scroll
// bar, 818 - 24 = 794 pixels remain, which for A4 at 96 dpi is a zoom of about 1.0.
void ReportPreview::fitWidth() {
    const QSizeF mm = report_.prepared().pages.value(currentPage() - 1).size;
    // Leave room for the vertical scroll bar, which a fitted width always brings.
    QScrollBar *bar = scroll_->verticalScrollBar();
    const double available =
        scroll_->viewport()->width() - 2 * kGap - (bar->isVisible() ? 0 : bar->sizeHint().width());
    setZoom(available / (mm.width() * canvas_->logicalDpiX() / 25.4));
}

// The smaller ratio decides, so that both directions fit. A4 at 96 dpi in a viewport of 1000 by
// 700 gives about 1.23 by width and 0.60 by height, hence 60%.
void ReportPreview::fitPage() {
    const QSizeF mm = report_.prepared().pages.value(currentPage() - 1).size;
    const double perMm = canvas_->logicalDpiX() / 25.4;
    const double byWidth = (scroll_->viewport()->width() - 2 * kGap) / (mm.width() * perMm);
    const double byHeight = (scroll_->viewport()->height() - 2 * kGap) / (mm.height() * perMm);
    setZoom(std::min(byWidth, byHeight));
}

void ReportPreview::setFileChooser(FileChooser chooser) {
    chooser_ = std::move(chooser);
}

// A chooser that has been set replaces the file dialog and gets the same caption, full suggested
// path and filter. An empty result means that the user cancelled.
QString ReportPreview::chooseFile(const QString &caption, const QString &suggested,
                                  const QString &filter) {
    const QString path = QDir(saveFolder_).filePath(suggested);
    if (chooser_)
        return chooser_(caption, path, filter);
    return QFileDialog::getSaveFileName(this, caption, path, filter);
}

// Errors end here in a message box, since this runs from a toolbar action where nothing would
// catch them. True means that print() did not throw.
bool ReportPreview::printReport() {
    try {
        report_.print();
        return true;
    } catch (const VornexError &e) {
        ShowError(e.message());
        return false;
    }
}

// False means cancelled or failed; only a failure shows a message. saveCsv() and saveText() follow
// the same pattern.
bool ReportPreview::savePdf() {
    const QString file = chooseFile(QStringLiteral("PDF で保存"), report_.pdfFileName(),
                                    QStringLiteral("PDF (*.pdf)"));
    if (file.isEmpty())
        return false;
    try {
        report_.exportPdf(file);
        return true;
    } catch (const VornexError &e) {
        ShowError(e.message());
        return false;
    }
}

bool ReportPreview::saveCsv() {
    const QString file = chooseFile(QStringLiteral("CSV で保存"), report_.csvFileName(),
                                    QStringLiteral("CSV (*.csv)"));
    if (file.isEmpty())
        return false;
    try {
        report_.exportCsv(file);
        return true;
    } catch (const VornexError &e) {
        ShowError(e.message());
        return false;
    }
}

bool ReportPreview::saveText() {
    const QString file = chooseFile(QStringLiteral("テキストで保存"), report_.textFileName(),
                                    QStringLiteral("テキスト (*.txt)"));
    if (file.isEmpty())
        return false;
    try {
        report_.exportText(file);
        return true;
    } catch (const VornexError &e) {
        ShowError(e.message());
        return false;
    }
}

// Handled keys return at once. Home and End without Ctrl go on to QDialog together with all other
// keys, which keeps Escape closing the dialog.
void ReportPreview::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_PageDown:
        goToPage(currentPage() + 1);
        return;
    case Qt::Key_PageUp:
        goToPage(currentPage() - 1);
        return;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) {
            goToPage(1);
            return;
        }
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) {
            goToPage(pageCount());
            return;
        }
        break;
    case Qt::Key_Plus:
        zoomIn();
        return;
    case Qt::Key_Minus:
        zoomOut();
        return;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

// Brings page box, page total and zoom label in line with the view. Called on scrolling and at the
// end of goToPage(), and so after a zoom as well.
void ReportPreview::updatePageControls() {
    const QSignalBlocker block(pageBox_);
    // The maximum comes first: a spin box cuts a value to its range, and with the default limit of
    // 99 page 120 would show as 99.
    pageBox_->setMaximum(std::max(1, pageCount()));
    pageBox_->setValue(currentPage());
    pageTotal_->setText(QStringLiteral(" / %1 ").arg(pageCount()));
    zoomLabel_->setText(QStringLiteral("%1%").arg(std::lround(zoom() * 100)));
}

// Blocks until the dialog is closed, which keeps the caller's report alive for as long as the
// dialog refers to it.
void showReportPreview(Report &report, QWidget *parent) {
    ReportPreview preview(report, parent);
    preview.exec();
}

} // namespace vornex::reporting
