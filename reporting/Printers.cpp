/*
 * Lists the print queues known to CUPS, reads their paper trays and submits PDF files to them. A
 * printer travels as one string, "queue" or "queue/instance", which splitName takes apart again
 * before a lookup. Trays come from the queue's PPD first and from IPP when that yields none. Each
 * tray carries the option and value that select it, so printPdfFile can add it to a job without
 * knowing where it came from. CUPS results are copied into Qt strings before the structures that
 * own them are freed.
 */
#include "Printers.h"

#include "ReportPainter.h"

#include <QFile>

#include <cups/cups.h>
// The PPD interface is deprecated in CUPS 2, but it is the only way to read a queue's own tray
// names (InputSlot choices such as "Upper"); IPP only offers the mapped keywords ("top").
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

namespace vornex::reporting {

namespace {

struct DestName {
    QByteArray name;
    QByteArray instance;
};

// Cuts at the first slash: "Office/draft" gives the name "Office" and the instance "draft", while
// "Office" leaves the instance empty.
DestName splitName(const QString &printer) {
    const int slash = int(printer.indexOf(u'/'));
    if (slash < 0)
        return {printer.toUtf8(), {}};
    return {printer.left(slash).toUtf8(), printer.mid(slash + 1).toUtf8()};
}

// A destination looked up by name (null name: the default), freed on scope exit.
class Dest {
public:
    explicit Dest(const QString &printer) {
        if (printer.isEmpty()) {
            dest_ = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
        } else {
            const DestName n = splitName(printer);
            // An empty instance has to become a null pointer, which is how CUPS is asked for the
            // queue itself.
            dest_ = cupsGetNamedDest(CUPS_HTTP_DEFAULT, n.name.constData(),
                                     n.instance.isEmpty() ? nullptr : n.instance.constData());
        }
    }
    ~Dest() {
        if (dest_)
            cupsFreeDests(1, dest_);
    }
    // Each object owns its dest_; a copy would free the same destination twice.
    Dest(const Dest &) = delete;
    Dest &operator=(const Dest &) = delete;
    cups_dest_t *get() const { return dest_; }

private:
    cups_dest_t *dest_ = nullptr;
};

QList<PrinterTray> traysFromPpd(const QString &printer) {
    QList<PrinterTray> trays;
    const DestName n = splitName(printer);
    // Only the queue name is used, because a PPD belongs to the queue and not to an instance.
    const char *path = cupsGetPPD2(CUPS_HTTP_DEFAULT, n.name.constData());
    if (!path)
        return trays;
    const QByteArray ppdPath(path); // cupsGetPPD2 hands out a temporary copy
    if (ppd_file_t *ppd = ppdOpenFile(ppdPath.constData())) {
        if (ppd_option_t *option = ppdFindOption(ppd, "InputSlot")) {
            // A choice without a text is shown under its value. The strings are converted here
            // because ppdClose frees the choices.
            for (int i = 0; i < option->num_choices; ++i) {
                const ppd_choice_t &choice = option->choices[i];
                const QString value = QString::fromUtf8(choice.choice);
                const QString text = QString::fromUtf8(choice.text).trimmed();
                trays << PrinterTray{text.isEmpty() ? value : text, QStringLiteral("InputSlot"),
                                     value};
            }
        }
        ppdClose(ppd);
    }
    // The caller of cupsGetPPD2 has to delete the file; this runs even when the PPD could not be
    // opened.
    QFile::remove(QString::fromLocal8Bit(ppdPath));
    return trays;
}

QList<PrinterTray> traysFromIpp(const QString &printer) {
    QList<PrinterTray> trays;
    Dest dest(printer);
    if (!dest.get())
        return trays;
    cups_dinfo_t *info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get());
    if (!info)
        return trays;
    if (ipp_attribute_t *attr =
            cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest.get(), info, CUPS_MEDIA_SOURCE)) {
        for (int i = 0; i < ippGetCount(attr); ++i) {
            const char *value = ippGetString(attr, i, nullptr);
            if (!value)
                continue;
            // The label belongs to info, so it is copied into the tray before cupsFreeDestInfo;
            // without a label the keyword itself is shown.
            const char *label = cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, dest.get(), info,
                                                      CUPS_MEDIA_SOURCE, value);
            trays << PrinterTray{QString::fromUtf8(label ? label : value),
                                 QStringLiteral(CUPS_MEDIA_SOURCE), QString::fromUtf8(value)};
        }
    }
    cupsFreeDestInfo(info);
    return trays;
}

} // namespace

QStringList printerNames() {
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        QString name = QString::fromUtf8(dests[i].name);
        // The same form that splitName reads, so a listed name can be passed back to the other
        // functions.
        if (dests[i].instance)
            name += u'/' + QString::fromUtf8(dests[i].instance);
        names << name;
    }
    cupsFreeDests(count, dests);
    return names;
}

QString defaultPrinterName() {
    Dest dest{QString()};
    if (!dest.get())
        return QString();
    QString name = QString::fromUtf8(dest.get()->name);
    if (dest.get()->instance)
        name += u'/' + QString::fromUtf8(dest.get()->instance);
    return name;
}

QList<PrinterTray> printerTrays(const QString &printer) {
    if (printer.isEmpty())
        return {};
    QList<PrinterTray> trays = traysFromPpd(printer);
    // Covers both a queue without a PPD and a PPD without InputSlot choices.
    if (trays.isEmpty())
        trays = traysFromIpp(printer);
    return trays;
}

std::optional<PrinterTray> findTray(const QList<PrinterTray> &trays, const QString &name) {
    if (name.isEmpty())
        return std::nullopt;
    for (const PrinterTray &tray : trays) {
        if (tray.name == name)
            return tray;
    }
    // A second pass, so that a display name anywhere in the list wins over an option value that
    // comes earlier. With the trays "Upper" (value "1") and "1" (value "2"), the name "1" finds
    // the second.
    for (const PrinterTray &tray : trays) {
        if (tray.value == name)
            return tray;
    }
    return std::nullopt;
}

int printPdfFile(const QString &pdfFile, const QString &printer, const QString &tray,
                 const QString &title) {
    Dest dest(printer);
    if (!dest.get()) {
        throw ReportError(printer.isEmpty()
                              ? QStringLiteral("使用できるプリンターがありません")
                              : QStringLiteral("プリンター %1 が見つかりません").arg(printer));
    }
    // The destination's own defaults (an instance's options) first, the tray over them.
    int numOptions = 0;
    cups_option_t *options = nullptr;
    // cupsAddOption replaces an option of the same name, so the order of the additions decides
    // which value the job gets.
    for (int i = 0; i < dest.get()->num_options; ++i)
        numOptions = cupsAddOption(dest.get()->options[i].name, dest.get()->options[i].value,
                                   numOptions, &options);
    // Rebuilt from the destination found, since printer may be empty for the default one and
    // printerTrays answers nothing for an empty name.
    const QString printerName =
        QString::fromUtf8(dest.get()->name) +
        (dest.get()->instance ? u'/' + QString::fromUtf8(dest.get()->instance) : QString());
    if (const auto found = findTray(printerTrays(printerName), tray))
        numOptions = cupsAddOption(found->option.toUtf8().constData(),
                                   found->value.toUtf8().constData(), numOptions, &options);
    numOptions = cupsAddOption("document-format", "application/pdf", numOptions, &options);
    // The instance is not part of the queue name; it reaches the job only through the options
    // copied above.
    const int job =
        cupsPrintFile2(CUPS_HTTP_DEFAULT, dest.get()->name, QFile::encodeName(pdfFile).constData(),
                       title.toUtf8().constData(), numOptions, options);
    cupsFreeOptions(numOptions, options);
    // cupsPrintFile2 answers 0 on failure. The options are already freed at this point, so the
    // exception leaks nothing.
    if (job <= 0)
        throw ReportError(QStringLiteral("プリンター %1 で印刷できません（%2）")
                              .arg(printerName, QString::fromUtf8(cupsLastErrorString())));
    return job;
}

} // namespace vornex::reporting

#pragma GCC diagnostic pop
