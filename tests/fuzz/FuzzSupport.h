#pragma once

// What the fuzz targets share: the input as Qt types, a scratch folder for the readers that take
// a file, and the check of a property that must hold for every input.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A folder of the process's own, removed when the process ends; in memory when the system has
// /dev/shm, since the writers sync their files to disk.
inline QString scratchFolder() {
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/vornex-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/vornex-fuzz-XXXXXX"));
    return dir.path();
}

// Writes `content` as the file `name` of the scratch folder and answers its path.
inline QString scratchFile(const QString &name, const QByteArray &content) {
    const QString path = scratchFolder() + u'/' + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

// Splits the input at the first occurrence of `separator` (the second part empty without it).
inline std::pair<QByteArray, QByteArray> splitAt(const QByteArray &input, const char *separator) {
    const qsizetype at = input.indexOf(separator);
    if (at < 0)
        return {input, QByteArray()};
    return {input.left(at), input.mid(at + qsizetype(qstrlen(separator)))};
}

[[noreturn]] inline void propertyBroken(const char *what, const char *file, int line) {
    std::fprintf(stderr, "fuzz: property broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

} // namespace fuzz

// A property that holds for every input; a broken one is a fault like a crash.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            fuzz::propertyBroken(#condition, __FILE__, __LINE__);                                  \
    } while (false)
