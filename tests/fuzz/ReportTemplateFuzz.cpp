// The report template parser on any file content: a template or a TemplateError, nothing else.
#include "FuzzSupport.h"

#include "ReportTemplate.h"

using vornex::reporting::ReportTemplate;
using vornex::reporting::TemplateError;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Image paths are relative to the template's folder: the scratch folder, which holds none.
    const QString fileName = fuzz::scratchFolder() + QStringLiteral("/fuzz.fr3");
    try {
        const ReportTemplate t = ReportTemplate::parse(fuzz::bytes(data, size), fileName);
        FUZZ_CHECK(t.page.size.width() > 0 && t.page.size.height() > 0);
    } catch (const TemplateError &e) {
        FUZZ_CHECK(e.line() >= 0);
    }
    return 0;
}
