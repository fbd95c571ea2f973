#pragma once

#include "DataSet.h"
#include "ReportPages.h"
#include "ReportTemplate.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace vornex::reporting {

// The report dataset's name in templates.
inline const QString kDatasetAlias = QStringLiteral("DatasetAlias");

// A request for the value of a variable: a name in a template that is neither a field of
// "DatasetAlias" nor a built-in name. The name is passed exactly as the template writes it.
struct VariableRequest {
    QString name;
    const DataSet *data = nullptr; // the report's rows
    int row = -1;                  // the current row of `data`, -1 when there is none
};

// Answers a variable, or nothing when it does not know the name (the variable then prints
// empty). This is where a screen's frxRepoGetValue plugs in. It is called every time an
// expression that names the variable is evaluated, in printing order, so screens may count
// (a per-row variable and a per-group one, for instance); the engine never evaluates a band
// twice.
using VariableResolver = std::function<std::optional<Value>(const VariableRequest &)>;

struct LayoutOptions {
    // "Date" and "Time" of the templates; invalid: the current time.
    QDateTime now;
};

// Lays the template out over the rows: report title (first page), page header, groups with
// their headers and footers, the data bands once per row, the summary, and the page footer at
// the bottom of every page. A band that does not fit below the last one goes to a new page,
// which gets the page header and the headers of the groups marked repeat-header; a band taller
// than a whole page is printed on a page of its own and cut at its bottom. See
// docs/report-templates.md for the template language and the scope of aggregates.
PreparedReport layoutReport(const ReportTemplate &report, const DataSet &data,
                            const VariableResolver &variables, const QString &name,
                            const LayoutOptions &options = {});

// The report of no template: one blank A4 page.
PreparedReport emptyReport(const QString &name);

} // namespace vornex::reporting
