// The ini reader on any file content: every read answers without fault, and a write changes the
// value written and no other value of the file.
#include "FuzzSupport.h"

#include "Errors.h"
#include "IniFile.h"

#include <QList>

using vornex::IniFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray content = fuzz::bytes(data, size);
    IniFile ini(fuzz::scratchFile(QStringLiteral("fuzz.ini"), content));

    struct Entry {
        QString section, key, value;
    };
    QList<Entry> entries;
    // Every read parses the whole file: a few sections and keys are enough.
    for (const QString &section : ini.ReadSections().mid(0, 8)) {
        FUZZ_CHECK(ini.SectionExists(section));
        for (const QString &key : ini.ReadSection(section).mid(0, 8)) {
            FUZZ_CHECK(ini.ValueExists(section, key));
            entries.append({section, key, ini.ReadString(section, key, QString())});
            (void)ini.ReadInteger(section, key, 0);
            (void)ini.ReadFloat(section, key, 0);
            (void)ini.ReadDate(section, key, QDate());
            (void)ini.ReadBool(section, key, false);
        }
        FUZZ_CHECK(ini.ReadSectionValues(section).size() == ini.ReadSection(section).size());
    }

    // A value made of the input's last bytes, written over the first key (or as a new one).
    QString value = QString::fromUtf8(content.right(12));
    value.remove(u'\n').remove(u'\r');
    const QString section = entries.isEmpty() ? QStringLiteral("Fuzz") : entries.front().section;
    const QString key = entries.isEmpty() ? QStringLiteral("Key") : entries.front().key;
    try {
        ini.WriteString(section, key, value);
    } catch (const vornex::VornexError &) {
        return 0; // a name that cannot be written back (a line break in it)
    }
    FUZZ_CHECK(ini.ReadString(section, key, QStringLiteral("absent")) == value);
    for (const Entry &e : entries)
        if (e.section.compare(section, Qt::CaseInsensitive) != 0 ||
            e.key.compare(key, Qt::CaseInsensitive) != 0)
            FUZZ_CHECK(ini.ReadString(e.section, e.key, QStringLiteral("absent")) == e.value);

    ini.DeleteKey(section, key);
    FUZZ_CHECK(!ini.ValueExists(section, key));
    ini.EraseSection(section);
    FUZZ_CHECK(!ini.SectionExists(section));
    return 0;
}
