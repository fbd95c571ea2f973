// The CSV reader of the command-line report renderer on any file content: rows, or a
// VornexError for a quote never closed or a row longer than the header.
#include "FuzzSupport.h"

#include "CsvRows.h"
#include "Errors.h"

using namespace vornex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    try {
        const DataSet rows = reporting::readCsvRows(fuzz::bytes(data, size));
        for (int r = 0; r < rows.rowCount(); ++r)
            for (int c = 0; c < rows.columnCount(); ++c) {
                const Value v = rows.value(r, c);
                FUZZ_CHECK(v.isNull() || v.type() == rows.columns().at(c).type);
            }
    } catch (const VornexError &) {
    }
    return 0;
}
