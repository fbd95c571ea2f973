// The ini reader on any file content: every read answers without fault, and a write changes the
// value written and no other value of the file.
#include "FuzzSupport.h"

#include "Errors.h"
#include "IniFile.h"

#include <QList>

using vornex::IniFile;

namespace {

// "key=value" lines of ReadSectionValues with the key's value replaced, or added at the end.
QStringList withValue(QStringList lines, const QString &key, const QString &value) {
    for (QString &line : lines)
        if (line.section(u'=', 0, 0).compare(key, Qt::CaseInsensitive) == 0) {
            line = line.section(u'=', 0, 0) + u'=' + value;
            return lines;
        }
    lines << key + u'=' + value;
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray content = fuzz::bytes(data, size);
    IniFile ini(fuzz::scratchFile(QStringLiteral("fuzz.ini"), content));

    // Every read parses the whole file again: a few sections, and the typed reads of one key.
    const QStringList sections = ini.ReadSections().mid(0, 8);
    QList<QStringList> values;
    for (const QString &section : sections) {
        values << ini.ReadSectionValues(section);
        FUZZ_CHECK(values.back().size() == ini.ReadSection(section).size());
    }
    const QString section = sections.value(0, QStringLiteral("Fuzz"));
    const QStringList keys = ini.ReadSection(section);
    const QString key = keys.value(0, QStringLiteral("Key"));
    if (!keys.isEmpty()) {
        FUZZ_CHECK(ini.SectionExists(section) && ini.ValueExists(section, key));
        (void)ini.ReadInteger(section, key, 0);
        (void)ini.ReadFloat(section, key, 0);
        (void)ini.ReadDate(section, key, QDate());
        (void)ini.ReadBool(section, key, false);
    }

    // A value made of the input's last bytes, written over the first key (or as a new one).
    QString value = QString::fromUtf8(content.right(12));
    value.remove(u'\n').remove(u'\r');
    try {
        ini.WriteString(section, key, value);
    } catch (const vornex::VornexError &) {
        return 0; // a name that cannot be written back (a line break in it)
    }
    FUZZ_CHECK(ini.ReadString(section, key, QStringLiteral("absent")) == value);
    for (qsizetype i = 0; i < sections.size(); ++i)
        FUZZ_CHECK(ini.ReadSectionValues(sections[i]) ==
                   (i == 0 ? withValue(values[i], key, value) : values[i]));

    ini.DeleteKey(section, key);
    FUZZ_CHECK(!ini.ValueExists(section, key));
    ini.EraseSection(section);
    FUZZ_CHECK(!ini.SectionExists(section));
    return 0;
}
