// The script runner's reading of a script: the text decoded as the runner reads a file, split
// into statements, and each statement's named parameters turned into positional ones.
#include "FuzzSupport.h"

#include "Sjis.h"
#include "SqlText.h"

#include <QStringDecoder>

using namespace vornex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = fromSjis(bytes);

    const int lines = int(text.count(u'\n')) + 1;
    int previousLine = 1;
    for (const db::ScriptStatement &s : db::splitScript(text)) {
        FUZZ_CHECK(!s.text.isEmpty() && s.text == s.text.trimmed());
        FUZZ_CHECK(s.line >= previousLine && s.line <= lines);
        previousLine = s.line;
        const db::PositionalSql p = db::toPositional(s.text);
        FUZZ_CHECK(p.sql.count(u'?') >= p.parameters.size());
    }
    for (qsizetype i = 0; i < text.size(); i += 7) {
        const qsizetype end = db::skipLiteralOrComment(text, i);
        FUZZ_CHECK(end >= i && end <= text.size());
    }
    return 0;
}
