#pragma once

#include "Connection.h"
#include "Value.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <ostream>

namespace vornex::test {

// A fresh embedded database file for one test, in a temporary folder that disappears with the
// object. The file is a copy of a template database made once per process and template name:
// creating a database takes the engine a while, copying a file does not.
//
//     TestDatabase db;                       // an empty database (SJIS_0208, page size 4096)
//     TestDatabase db("layer", fillSchema);  // a template filled once by fillSchema
//     db::Connection c;
//     db.open(c);
//
// A template with a shared key (filesKey() of the scripts its setup runs) is made once per test
// run instead: the first process makes it in the build tree's template folder (under a lock
// file, so that processes running side by side wait for it), the others copy it. ctest empties
// that folder at the start of each run.
class TestDatabase {
public:
    using Setup = std::function<void(db::Connection &)>;

    // `setup` runs once on the template when the name is first used (it may run scripts, create
    // tables, insert rows); later uses of the same name copy that template and ignore `setup`.
    // With a `sharedKey`, later processes of the run copy it too as long as the key is the same.
    // Throws db::DbError when the template cannot be made.
    explicit TestDatabase(const QString &templateName = QStringLiteral("empty"),
                          const Setup &setup = {}, const QString &sharedKey = {});
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    QString path() const { return path_; }
    QString folder() const { return dir_.path(); }
    db::ConnectionSettings settings(int lockTimeoutSeconds = 5) const;
    // Opens `connection` on this test's database.
    void open(db::Connection &connection, int lockTimeoutSeconds = 5) const;

private:
    QTemporaryDir dir_;
    QString path_;
};

// A key for a shared template: a hash of the contents of `files` (the scripts a setup runs).
QString filesKey(const QStringList &files);

} // namespace vornex::test

namespace vornex::db {

// Readable values in test failure messages.
inline void PrintTo(const Value &value, std::ostream *os) {
    static const char *const names[] = {"Null", "Bool",  "Int",  "Double", "Decimal",
                                        "Text", "Bytes", "Date", "Time",   "DateTime"};
    *os << names[int(value.type())] << "(" << value.toString().toStdString() << ")";
}

inline void PrintTo(const Decimal &value, std::ostream *os) {
    *os << value.toString().toStdString();
}

} // namespace vornex::db
