/*
 * Exercises an INI reader and writer on real files: tolerant reading in several encodings, typed
 * reads, edits limited to the lines they concern, and errors for writes that cannot be done. Tests
 * put raw bytes into the fixture's folder, act through IniFile, then compare its answers or the
 * bytes read back. The larger groups are tables run in a loop, with SCOPED_TRACE naming the
 * failing row. The last tests cover two objects on one file, refused writes, a file over the size
 * limit and random bytes.
 */
#include "IniFile.h"

#include "Errors.h"
#include "Sjis.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

using namespace vornex;

namespace {

class IniFileTest : public testing::Test {
protected:
    QString path(const QString &name = QStringLiteral("vornex.ini")) const {
        return dir_.filePath(name);
    }

    // Opens without text translation, so line endings and NUL bytes reach the disk as given. The
    // ASSERT macros need a void function, and a failure leaves only put(), not the test that
    // called it. The file is closed on return, so an IniFile used next sees all the bytes.
    static void put(const QString &file, const QByteArray &bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // The marker keeps a file that cannot be opened apart from one that is empty.
    static QByteArray get(const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // gtest builds a new fixture object for each test, so each one begins with an empty folder,
    // which is removed with its contents when the object goes.
    QTemporaryDir dir_;
};

QString u8(const char *s) {
    return QString::fromUtf8(s);
}

// ---- Reading ----------------------------------------------------------------------------------

struct ReadCase {
    const char *what;
    QByteArray file;
    const char *section;
    const char *key;
    // An empty string is a different answer from nullopt: the key is there but holds nothing.
    std::optional<const char *> expected; // nullopt: the default answers
};

TEST_F(IniFileTest, ReadsValuesAsWindowsDoes) {
    const QByteArray sample = "; vornex\r\n"
                              "[Database]\r\n"
                              "DatabaseName = C:\\data\\vornex.fdb  \r\n"
                              "Server=\r\n"
                              "\r\n"
                              "[System]\r\n"
                              "ReportPath=Report2\r\n";
    // Names match whatever their case or outer blanks, and the value loses its outer ASCII blanks
    // and one matching pair of quotes. For "parts of a section join", k=2 belongs to [b], so the
    // answer for [a] is 3, from the later [A]. The NUL row passes its length, 13, because a plain
    // literal would end at the first NUL and lose k=1.
    const std::vector<ReadCase> cases = {
        {"exact names", sample, "System", "ReportPath", "Report2"},
        {"names in other case", sample, "DATABASE", "databasename", "C:\\data\\vornex.fdb"},
        {"names with blanks", sample, " system ", " reportpath\t", "Report2"},
        {"empty value is not absent", sample, "database", "Server", ""},
        {"absent key", sample, "database", "ReportPath", std::nullopt},
        {"absent section", sample, "Printer", "Den", std::nullopt},
        {"LF endings", "[a]\nk=v\n", "a", "k", "v"},
        {"no final line ending", "[a]\nk=v", "a", "k", "v"},
        {"value with '='", "[a]\nk=x=y\n", "a", "k", "x=y"},
        {"double quotes dropped", "[a]\nk=\" x \"\n", "a", "k", " x "},
        {"single quotes dropped", "[a]\nk='x'\n", "a", "k", "x"},
        {"unmatched quotes kept", "[a]\nk=\"x'\n", "a", "k", "\"x'"},
        {"full-width space kept", "[a]\nk=\u3000x\u3000\n", "a", "k", "\u3000x\u3000"},
        {"first duplicate wins", "[a]\nk=1\nK=2\n", "a", "k", "1"},
        {"parts of a section join", "[a]\nx=1\n[b]\nk=2\n[A]\nk=3\n", "a", "k", "3"},
        {"comment is no value", "[a]\n;k=1\n#k=2\n", "a", "k", std::nullopt},
        {"value before any section", "k=1\n[a]\n", "a", "k", std::nullopt},
        {"header without ']' ignored", "[a]\n[b\nk=1\n", "a", "k", "1"},
        {"text after ']' ignored", "[a] ; note\nk=1\n", "a", "k", "1"},
        {"line without '=' ignored", "[a]\nk\nk=1\n", "a", "k", "1"},
        {"UTF-8 with mark", "\xEF\xBB\xBF[a]\nk=\xE5\x80\xA4\n", "a", "k", "値"},
        {"UTF-8 without mark", "[\xE8\xA8\xAD\xE5\xAE\x9A]\nk=1\n", "設定", "k", "1"},
        {"Shift-JIS", "[\x90\xDD\x92\xE8]\r\nk=\x89\x5E\x93\x5D\x93\xFA\x95\xF1\r\n", "設定", "k",
         "運転日報"},
        {"Shift-JIS half-width kana", "[a]\r\nk=\xC3\xBD\xC4\r\n", "a", "k", "ﾃｽﾄ"},
        {"NUL bytes", QByteArray("[a]\nx=\0\0\nk=1\n", 13), "a", "k", "1"},
        {"enormous line", "[a]\n" + QByteArray(3'000'000, 'x') + "\nk=1\n", "a", "k", "1"},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        put(path(), c.file);
        const IniFile ini(path());
        // No sample contains this text, so getting it back proves that nothing was found.
        const QString dflt = QStringLiteral("<default>");
        EXPECT_EQ(ini.ReadString(u8(c.section), u8(c.key), dflt),
                  c.expected ? u8(*c.expected) : dflt);
        // Must agree with the read above: true for "Server=" although its value is empty.
        EXPECT_EQ(ini.ValueExists(u8(c.section), u8(c.key)), c.expected.has_value());
    }
}

struct TypedCase {
    // The stored text, then the answer of each typed read. 99, true, 9.5 and 2000-01-01 are the
    // defaults passed in the loop, so they stand where the text does not fit the type.
    const char *stored;
    int asInt;
    bool asBool;
    double asFloat;
    QDate asDate;
};

TEST_F(IniFileTest, TypedReadsAnswerTheDefaultForWhatIsNotTheirType) {
    const QDate d0(2000, 1, 1);
    // The limits of each type show in neighbouring rows. 2147483648 is one more than a 32-bit int
    // holds, so the integer read gives 99 while the float read still gives the number. Dates
    // accept '/' or '-' and months of one digit, but not a mixture of separators, a two-digit year
    // or a day such as February 30.
    const std::vector<TypedCase> cases = {
        {"12", 12, true, 12, d0},
        {" -3 ", -3, true, -3, d0},
        {"+4", 4, true, 4, d0},
        {"0", 0, false, 0, d0},
        {"2", 2, true, 2, d0},
        {"", 99, true, 9.5, d0},
        {"yes", 99, true, 9.5, d0},
        {"1.5", 99, true, 1.5, d0},
        {"-2.5e-3", 99, true, -2.5e-3, d0},
        {"1,5", 99, true, 9.5, d0},
        {"0x10", 99, true, 9.5, d0},
        {"nan", 99, true, 9.5, d0},
        {"inf", 99, true, 9.5, d0},
        {"2147483647", 2147483647, true, 2147483647, d0},
        {"2147483648", 99, true, 2147483648.0, d0},
        {"2024/03/05", 99, true, 9.5, QDate(2024, 3, 5)},
        {"2024-3-5", 99, true, 9.5, QDate(2024, 3, 5)},
        {"2024/02/30", 99, true, 9.5, d0},
        {"24/03/05", 99, true, 9.5, d0},
        {"2024/03-05", 99, true, 9.5, d0},
    };
    // A locale with ',' as decimal point must not change how the file is read.
    const QLocale saved;
    // In German notation 1,5 is one and a half, yet the table expects the default 9.5 for it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const TypedCase &c : cases) {
        SCOPED_TRACE(c.stored);
        put(path(), QByteArray("[a]\nk=") + c.stored + "\n");
        const IniFile ini(path());
        EXPECT_EQ(ini.ReadInteger("a", "k", 99), c.asInt);
        EXPECT_EQ(ini.ReadBool("a", "k", true), c.asBool);
        EXPECT_DOUBLE_EQ(ini.ReadFloat("a", "k", 9.5), c.asFloat);
        EXPECT_EQ(ini.ReadDate("a", "k", d0), c.asDate);
    }
    // The default locale belongs to the whole process, so it must be put back for later tests. The
    // checks in the loop are EXPECTs, which carry on after a failure and still reach this line; an
    // ASSERT there would skip it.
    QLocale::setDefault(saved);
    put(path(), "[a]\nk=abc\n");
    // In the table true is both the default and the answer for a non-zero number. With false as
    // default, this shows that "abc" gives the default and is not taken as true.
    EXPECT_FALSE(IniFile(path()).ReadBool("a", "k", false));
    EXPECT_FALSE(IniFile(path()).ReadBool("a", "missing", false));
}

TEST_F(IniFileTest, ListsSectionsAndKeysOnceInFileOrder) {
    // Holds things that must not be listed: a key before any section, a comment, a second hiduke
    // and a header without ']'. The later [kioku] adds HidukeTo to the first part, and the
    // spelling met first, Kioku, is the one reported.
    put(path(), "k=0\n[Kioku]\nHiduke=2024/03/05\n;x=1\nhiduke=dup\n[sel一覧]\n0=80\n1=120\n"
                "[kioku]\nHidukeTo=2024/03/31\n[b\n");
    const IniFile ini(path());
    EXPECT_EQ(ini.ReadSections(), QStringList({"Kioku", u8("sel一覧")}));
    EXPECT_EQ(ini.ReadSection("KIOKU"), QStringList({"Hiduke", "HidukeTo"}));
    EXPECT_EQ(ini.ReadSectionValues("kioku"),
              QStringList({"Hiduke=2024/03/05", "HidukeTo=2024/03/31"}));
    EXPECT_TRUE(ini.SectionExists(u8("SEL一覧")));
    EXPECT_FALSE(ini.SectionExists("b"));
    EXPECT_TRUE(ini.ReadSection("none").isEmpty());
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsNotCreatedByReadsOrErasing) {
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString("database", "DatabaseName", "x.fdb"), "x.fdb");
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    // With nothing to remove there is nothing to write, so neither call may leave an empty file
    // behind.
    ini.EraseSection("Kioku");
    ini.DeleteKey("Kioku", "Hiduke");
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(ini.FileName(), path());
}

// ---- Writing ----------------------------------------------------------------------------------

struct WriteCase {
    const char *what;
    std::optional<QByteArray> before; // nullopt: no file
    std::function<void(IniFile &)> change;
    QByteArray after;
};

TEST_F(IniFileTest, WritesChangeOnlyTheirLines) {
    const QByteArray sample = "; vornex.ini\r\n"
                              "[Database]\r\n"
                              "  DatabaseName = old.fdb\r\n"
                              "# kept\r\n"
                              "odd line\r\n"
                              "\r\n"
                              "; about System\r\n"
                              "[System]\r\n"
                              "ReportPath=Report\r\n";
    // QByteArray::replace edits in place, so it works on a copy and sample stays intact for the
    // other rows. The lambda returns by value, not a reference to the local b. All occurrences are
    // replaced, so the text searched for must be unique in sample.
    auto replaced = [&](const char *from, const char *to) {
        QByteArray b = sample;
        return b.replace(from, to);
    };
    // A new key goes into the first part of its section, and new lines take the file's own line
    // ending, or CR LF when there is no file. Updating touches the first duplicate, the one reads
    // answer with. Deleting must take all copies: if only k=1 went, K=3 would become the value.
    // Erasing a section also takes the blank line that ended it.
    const std::vector<WriteCase> cases = {
        {"update keeps spelling and spacing", sample,
         [](IniFile &i) { i.WriteString("DATABASE", "databasename", "new.fdb"); },
         replaced("old.fdb", "new.fdb")},
        {"new key after the section's last line, before blanks and the next comment", sample,
         [](IniFile &i) { i.WriteString("database", "Server", "Localhost"); },
         replaced("odd line\r\n", "odd line\r\nServer=Localhost\r\n")},
        {"new key at the end of the last section", sample,
         [](IniFile &i) { i.WriteBool("System", "Flag", true); }, sample + "Flag=1\r\n"},
        {"new section after a blank line", sample,
         [](IniFile &i) { i.WriteString("User", "User@Host", "taro@PC1"); },
         sample + "\r\n[User]\r\nUser@Host=taro@PC1\r\n"},
        {"new key in a section without keys", "[a]\n\n[b]\nx=1\n",
         [](IniFile &i) { i.WriteInteger("A", "k", -42); }, "[a]\nk=-42\n\n[b]\nx=1\n"},
        {"new key goes to the first part of a section", "[a]\nx=1\n[b]\n[a]\ny=2\n",
         [](IniFile &i) { i.WriteString("a", "k", "v"); }, "[a]\nx=1\nk=v\n[b]\n[a]\ny=2\n"},
        {"first of duplicate keys is updated", "[a]\nk=1\nk=2\n",
         [](IniFile &i) { i.WriteString("a", "K", "3"); }, "[a]\nk=3\nk=2\n"},
        {"missing file: CR LF, no leading blank", std::nullopt,
         [](IniFile &i) { i.WriteString("database", "DatabaseName", "a.fdb"); },
         "[database]\r\nDatabaseName=a.fdb\r\n"},
        {"LF file stays LF", "[a]\nx=1\n", [](IniFile &i) { i.WriteString("b", "k", "v"); },
         "[a]\nx=1\n\n[b]\nk=v\n"},
        {"file without final line ending", "[a]\r\nx=1",
         [](IniFile &i) { i.WriteString("a", "k", "v"); }, "[a]\r\nx=1\r\nk=v\r\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[a]\r\nx=1\r\n",
         [](IniFile &i) { i.WriteString("a", "x", "値"); },
         "\xEF\xBB\xBF[a]\r\nx=\xE5\x80\xA4\r\n"},
        {"Shift-JIS file becomes UTF-8", "[\x90\xDD\x92\xE8]\r\nx=\x92\x6C\r\n",
         [](IniFile &i) { i.WriteString("設定", "y", "1"); },
         "[\xE8\xA8\xAD\xE5\xAE\x9A]\r\nx=\xE5\x80\xA4\r\ny=1\r\n"},
        {"blanks and quotes protected", "[a]\n",
         [](IniFile &i) {
             // Reading trims outer blanks and drops one pair of quotes, so such values get an
             // extra pair when stored: "x" is written as ""x"" and reads back as "x".
             i.WriteString("a", "s", " x ");
             i.WriteString("a", "q", "\"x\"");
             i.WriteString("a", "e", "");
         },
         "[a]\ns=\" x \"\nq=\"\"x\"\"\ne=\n"},
        {"typed values", std::nullopt,
         [](IniFile &i) {
             // The first call creates the file and the section, and the others append, so the keys
             // stand in the order of the calls.
             i.WriteBool("a", "f", false);
             i.WriteFloat("a", "r", 0.1);
             i.WriteFloat("a", "b", -2.5e-7);
             i.WriteDate("a", "d", QDate(2024, 3, 5));
         },
         "[a]\r\nf=0\r\nr=0.1\r\nb=-2.5e-07\r\nd=2024/03/05\r\n"},
        {"erase every part of a section", "; top\n[Kioku]\nHiduke=1\n\n[x]\ny=1\n[KIOKU]\nz=2\n",
         [](IniFile &i) { i.EraseSection("kioku"); }, "; top\n[x]\ny=1\n"},
        {"delete every copy of a key", "[a]\nk=1\nx=2\nK=3\n[b]\nk=4\n",
         [](IniFile &i) { i.DeleteKey("A", "k"); }, "[a]\nx=2\n[b]\nk=4\n"},
        {"deleting what is absent changes nothing", sample,
         [](IniFile &i) {
             i.DeleteKey("System", "none");
             i.EraseSection("none");
         },
         sample},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one folder, and a row without a starting file would otherwise find the
        // one left by the row before.
        QFile::remove(path());
        if (c.before)
            put(path(), *c.before);
        IniFile ini(path());
        c.change(ini);
        EXPECT_EQ(get(path()), c.after);
        // The replacement went through a temporary file that is gone again.
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"vornex.ini"}));
    }
}

TEST_F(IniFileTest, ValuesAndNamesRoundTrip) {
    const QStringList values = {
        u8("東京都千代田区丸の内１－１"),
        u8("ﾀｸｼｰ 半角"),
        u8("𠮷野家 🚕"), // outside code page 932
        u8("\u3000全角空白\u3000"),
        QStringLiteral("  padded  "),
        QStringLiteral("'quoted'"),
        QStringLiteral("\"\""),
        QStringLiteral("a=b;c#d [e]"),
        QStringLiteral("C:\\Program Files\\Vornex\\vornex.fdb"),
        QString(),
    };
    IniFile writer(path());
    for (const QString &v : values) {
        SCOPED_TRACE(v.toStdString());
        writer.WriteString(u8("sel運転日報"), u8("キー"), v);
        // A new object has to take the value from the disk, so this also covers the encoding and
        // the quoting. The section is looked up as SEL though it was written as sel.
        EXPECT_EQ(IniFile(path()).ReadString(u8("SEL運転日報"), u8("キー"), "<default>"), v);
    }
    // Compared exactly, not within a tolerance: 1/3 has no finite decimal form, so the stored text
    // needs enough digits to give back the same double. 5e-324 is the smallest positive one.
    const double reals[] = {0.1, 1.0 / 3, -1e300, 5e-324, 123456789.125};
    for (double r : reals) {
        writer.WriteFloat("a", "r", r);
        EXPECT_EQ(IniFile(path()).ReadFloat("a", "r", 0), r);
    }
}

TEST_F(IniFileTest, TwoObjectsAndOutsideEditsSeeEachOthersChanges) {
    IniFile a(path());
    IniFile b(path());
    // Both objects exist before the file does, so b can only answer if it looks at the disk again
    // after a's write.
    a.WriteString("Kioku", "Hiduke", "2024/03/05");
    EXPECT_EQ(b.ReadDate("kioku", "hiduke", QDate()), QDate(2024, 3, 5));
    b.WriteInteger("sel", "0", 80);
    a.WriteInteger("sel", "1", 120);
    EXPECT_EQ(b.ReadSectionValues("sel"), QStringList({"0=80", "1=120"}));
    b.EraseSection("Kioku");
    EXPECT_FALSE(a.SectionExists("Kioku"));
    // Another program editing the file between two calls.
    put(path(), "[sel]\n0=99\n");
    EXPECT_EQ(a.ReadInteger("sel", "0", 0), 99);
    // The write must start from the outside edit: 1=120 was removed there and must not come back.
    a.WriteInteger("sel", "0", 100);
    EXPECT_EQ(get(path()), "[sel]\n0=100\n");
}

TEST_F(IniFileTest, FailedWritesRaiseAndLeaveTheFileAlone) {
    put(path(), "[a]\nk=1\n");
    // An ordinary file that a row below uses as a parent folder; folder.ini is the reverse, a
    // folder where the file should be.
    put(path("plain"), "not a folder");
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.ini"));
    struct FailCase {
        const char *what;
        QString file;
        std::function<void(IniFile &)> change;
    };
    // The first three rows fail because of the place, the rest because the text would not read
    // back as written. The value "1\n[b]" would start a new section, the key "k=2" would read as k
    // with the value "2=1", and ";k" would turn the line into a comment. The key " " is empty once
    // trimmed.
    const std::vector<FailCase> cases = {
        {"missing folder", path("nofolder/vornex.ini"),
         [](IniFile &i) { i.WriteString("a", "k", "v"); }},
        {"folder is a file", path("plain/vornex.ini"),
         [](IniFile &i) { i.WriteString("a", "k", "v"); }},
        {"file is a folder", path("folder.ini"), [](IniFile &i) { i.WriteBool("a", "k", true); }},
        {"line break in value", path(), [](IniFile &i) { i.WriteString("a", "k", "1\n[b]"); }},
        {"'=' in key", path(), [](IniFile &i) { i.WriteString("a", "k=2", "1"); }},
        {"comment key", path(), [](IniFile &i) { i.WriteString("a", ";k", "1"); }},
        {"']' in section", path(), [](IniFile &i) { i.WriteString("a]", "k", "1"); }},
        {"empty key", path(), [](IniFile &i) { i.WriteString("a", " ", "1"); }},
    };
    for (const FailCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Stands outside the try block: opening an unusable path must not raise, only the write
        // does.
        IniFile ini(c.file);
        try {
            c.change(ini);
            // Unlike FAIL, this does not return, so the remaining rows still run.
            ADD_FAILURE() << "no error raised";
        } catch (const VornexError &e) {
            // The message has to name the file in the platform's own path style and say that it
            // could not be written.
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(c.file))) << e.what();
            EXPECT_TRUE(e.message().contains(u8("書き込めません"))) << e.what();
        }
        EXPECT_EQ(get(path()), "[a]\nk=1\n");
    }
    // A failed write must not create the folder it lacked.
    EXPECT_FALSE(QFile::exists(path("nofolder")));
}

TEST_F(IniFileTest, OversizedFileIsReadInPartAndNeverRewritten) {
    // The comment line alone is as long as the size limit, so k lies within the part that is read
    // and z beyond it.
    const QByteArray big = "[a]\nk=1\n; " + QByteArray(IniFile::kMaxFileSize, 'x') + "\nz=2\n";
    put(path(), big);
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString("a", "k", ""), "1");
    EXPECT_FALSE(ini.ValueExists("a", "z"));
    // Rewriting from the part that was read would drop z=2, so the write has to be refused.
    EXPECT_THROW(ini.WriteString("a", "k", "2"), VornexError);
    EXPECT_EQ(get(path()).size(), big.size());
}

// Random bytes, drawn mostly from the characters that matter to the format: every read must
// survive them, and a write must change exactly its own value and keep everything else readable
// as before.
TEST_F(IniFileTest, RandomBytesNeverBreakReadsOrOtherValues) {
    const char alphabet[] = "[]=;#\r\n \t\"'aAkK\x81\x82\x9F\xE0\xEF\xBB\xBF\xC3\xFF\x80";
    // The fixed seed repeats the same inputs from run to run with one standard library; another
    // library may draw differently from the same seed.
    std::mt19937 rng(20240305);
    for (int round = 0; round < 150; ++round) {
        QByteArray bytes;
        const int n = std::uniform_int_distribution<int>(0, 400)(rng);
        for (int i = 0; i < n; ++i) {
            const int pick = std::uniform_int_distribution<int>(0, 3)(rng);
            // About one byte in four can have any value, NUL included. sizeof counts the
            // terminating NUL, so subtracting 2 gives the index of the last character of the
            // alphabet.
            bytes += pick == 0 ? char(std::uniform_int_distribution<int>(0, 255)(rng))
                               : alphabet[std::uniform_int_distribution<int>(
                                     0, int(sizeof alphabet) - 2)(rng)];
        }
        // Hex, since the bytes are often unprintable and this is what is needed to rebuild a
        // failing input.
        SCOPED_TRACE(bytes.toHex().toStdString());
        put(path(), bytes);
        IniFile ini(path());

        const QStringList sections = ini.ReadSections();
        // Entry i holds the values of sections[i] as they were before the write.
        std::vector<QStringList> before;
        for (const QString &s : sections) {
            // The result is dropped, as with the three reads after this loop: they only have to
            // return, whatever the bytes are.
            ini.ReadSection(s);
            before.push_back(ini.ReadSectionValues(s));
        }
        ini.ReadString("a", "k", "");
        ini.ReadDate("a", "k", QDate());
        ini.ReadFloat("a", "k", 0);

        const QString value = u8("値 ") + QString::number(round);
        ini.WriteString("A", "k", value);
        EXPECT_EQ(ini.ReadString("a", "K", "<default>"), value);
        for (size_t i = 0; i < before.size(); ++i) {
            // The write changed this section, so its old values no longer apply.
            if (sections[i].compare("a", Qt::CaseInsensitive) == 0)
                continue;
            // The write may turn the file into UTF-8, so the other sections must decode to the
            // same text before and after it.
            EXPECT_EQ(ini.ReadSectionValues(sections[i]), before[i]) << sections[i].toStdString();
        }
        // Random input may hold several parts of the section in either case, and all of them have
        // to go for the next check to hold.
        ini.EraseSection("a");
        EXPECT_FALSE(ini.SectionExists("a"));
    }
}

} // namespace
