#pragma once

#include "Report.h"

#include <QDialog>

#include <functional>

class QAction;
class QLabel;
class QScrollArea;
class QSpinBox;

namespace vornex::reporting {

class PreviewCanvas;

// The preview window of a report: its pages one under the other, zoom, page navigation, and
// print, save as PDF, CSV (tab-separated) and text. Nothing in it can be edited. Printing goes
// straight to the printer and tray set on the report (no print dialog), as the base form's
// report does; failures are shown with ShowError.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    // The report is prepared when it has not been yet; it must outlive the window.
    explicit ReportPreview(Report &report, QWidget *parent = nullptr);
    ~ReportPreview() override;

    int pageCount() const;
    // 1-based: the page at the top of the view.
    int currentPage() const;
    void goToPage(int page);

    // Zoom as a factor of the real size (1.0 = 100 %), between 0.1 and 5.
    double zoom() const;
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    void fitWidth();
    void fitPage();

    // Asks for the file to save to: caption, suggested file name, filter; an empty answer
    // cancels. A save-file dialog by default; tests put their own in.
    using FileChooser = std::function<QString(const QString &caption, const QString &suggested,
                                              const QString &filter)>;
    void setFileChooser(FileChooser chooser);

    // Each answers whether it was done (false when cancelled or failed).
    bool printReport();
    bool savePdf();
    bool saveCsv();
    bool saveText();

    // Suggested folder of the save dialogs: the current folder by default.
    void setSaveFolder(const QString &folder) { saveFolder_ = folder; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updatePageControls();
    QString chooseFile(const QString &caption, const QString &suggested, const QString &filter);

    Report &report_;
    PreviewCanvas *canvas_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QSpinBox *pageBox_ = nullptr;
    QLabel *pageTotal_ = nullptr;
    QLabel *zoomLabel_ = nullptr;
    FileChooser chooser_;
    QString saveFolder_;
};

// Shows the report's preview modally (the screens' "show the preview").
void showReportPreview(Report &report, QWidget *parent = nullptr);

} // namespace vornex::reporting
