#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace vornex {

// The program's ini files ("vornex.ini", the report-set file), with the behaviour of the Windows
// profile functions behind Delphi's TIniFile.
//
// The object holds nothing but the file name: every read opens and parses the file, every write
// re-reads it, changes the lines concerned and replaces the file atomically (a temporary file in
// the same folder, then a rename), so another object or another process on the same file sees
// each change at once and a crash never leaves a half-written file.
//
// File format:
// - "[name]" opens a section (text after the first ']' is ignored; a line opening with '['
//   but without ']' is kept and ignored). "key=value" is a value. Lines whose first non-blank
//   character is ';' or '#', blank lines and lines without '=' are kept exactly and otherwise
//   ignored, as are values before the first section.
// - Section and key names are compared case-insensitively and trimmed of spaces. When a section
//   appears twice, its parts count as one section. When a key appears twice, the first one is
//   read and is the one a write changes.
// - Values are trimmed of surrounding blanks; a value enclosed in a matching pair of single or
//   double quotes is read without them. WriteString adds such a pair when the value would lose
//   blanks or quotes otherwise, so every value that can be written reads back unchanged.
// - Reading: UTF-8 with or without byte-order mark; a file without mark that is not valid UTF-8
//   is read as Shift-JIS (code page 932). Damaged or binary content is read as far as it makes
//   sense, never failing; a missing or unreadable file reads as empty; of a file larger than
//   kMaxFileSize only the first kMaxFileSize bytes are read.
// - Writing: UTF-8, with the byte-order mark only when the file already has one, and with the
//   line ending the file already uses (CR LF for a new file). Untouched lines of a UTF-8 file
//   keep their bytes; a Shift-JIS file is converted to UTF-8 as a whole on its first write. A
//   new key goes after the last value (or other non-comment line) of the section's first part,
//   or right after its header, so that blank lines and comments leading into the next section
//   stay where they are; a new section goes at the end of the file, after a blank line. A write
//   that changes nothing leaves the file untouched. A missing file is created, a missing folder
//   is not.
// - Write*, EraseSection and DeleteKey raise VornexError (Japanese message naming the file) when
//   the file cannot be written, or when an existing file cannot be read or exceeds kMaxFileSize
//   (its content would be lost). Write* also raise when a name or value cannot be stored in an
//   ini line: an empty name, a line break anywhere, ']' in a section name, '=' in a key or a
//   key beginning with '[', ';' or '#'.
class IniFile {
public:
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

    explicit IniFile(const QString &fileName) : fileName_(fileName) {}

    // The path as given to the constructor.
    const QString &FileName() const { return fileName_; }

    // The value, or defaultValue when the key is absent (a present empty value answers "").
    QString ReadString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    void WriteString(const QString &section, const QString &key, const QString &value);

    // A decimal whole number with optional sign in the range of int; anything else (absent,
    // empty, "1.5", "abc", out of range) answers defaultValue.
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    void WriteInteger(const QString &section, const QString &key, int value);

    // As Delphi: the value read as an integer (defaultValue as 0 or 1) is true when not 0; so
    // "2" is true and "yes" answers defaultValue. Written as "0" or "1".
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    void WriteBool(const QString &section, const QString &key, bool value);

    // '.' as decimal point, whatever the locale; exponents allowed. Anything that is not a
    // finite number answers defaultValue. Written in the shortest form that reads back exactly.
    double ReadFloat(const QString &section, const QString &key, double defaultValue) const;
    void WriteFloat(const QString &section, const QString &key, double value);

    // Dates as the Japanese Windows short date format writes them: "yyyy/mm/dd". Reading also
    // takes single-digit month and day and '-' as separator; anything else, or an impossible
    // date, answers defaultValue. An invalid date is written as an empty value.
    QDate ReadDate(const QString &section, const QString &key, const QDate &defaultValue) const;
    void WriteDate(const QString &section, const QString &key, const QDate &value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;

    // Key names of a section in file order, each once, spelled as first stored.
    QStringList ReadSection(const QString &section) const;
    // Section names in file order, each once, spelled as first stored.
    QStringList ReadSections() const;
    // "key=value" for each key of ReadSection, the value as ReadString answers it.
    QStringList ReadSectionValues(const QString &section) const;

    // Removes every part of the section: its header and all lines up to the next section.
    void EraseSection(const QString &section);
    // Removes every value of the key in the section (so that it is absent afterwards).
    void DeleteKey(const QString &section, const QString &key);

private:
    QString fileName_;
};

} // namespace vornex
