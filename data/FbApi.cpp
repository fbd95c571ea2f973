#include "FbApi.h"

#include <QDir>
#include <QFileInfo>

#include <ibase.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vornex::db::fb {

Firebird::IMaster *master() {
    static Firebird::IMaster *const m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil *util() {
    return master()->getUtilInterface();
}

DbErrorDetails Status::details() const {
    DbErrorDetails d;
    const intptr_t *vector = wrapper_.getErrors();
    for (const intptr_t *v = vector; *v != isc_arg_end;) {
        switch (v[0]) {
        case isc_arg_gds:
            d.codes << v[1];
            v += 2;
            break;
        case isc_arg_cstring:
            v += 3;
            break;
        case isc_arg_unix:
        case isc_arg_win32:
            d.osErrors << int(v[1]);
            v += 2;
            break;
        default:
            v += 2;
            break;
        }
    }
    char state[6] = {};
    fb_sqlstate(state, vector);
    d.sqlState = QString::fromLatin1(state, int(strnlen(state, sizeof state)));
    d.sqlCode = int(isc_sqlcode(vector));

    QByteArray text(1024, '\0');
    for (;;) {
        const unsigned written =
            util()->formatStatus(text.data(), unsigned(text.size()),
                                 const_cast<Firebird::CheckStatusWrapper *>(&wrapper_));
        if (written + 1 < unsigned(text.size()) || text.size() >= (1 << 20)) {
            text.truncate(int(strnlen(text.constData(), size_t(text.size()))));
            break;
        }
        text.resize(text.size() * 4);
    }
    d.text = QString::fromUtf8(text).trimmed();
    d.kind = classifyGdsCodes(d.codes, d.osErrors);
    return d;
}

void Status::raise(const QString &sql, const QList<ParameterValue> &parameters) const {
    DbErrorDetails d = details();
    d.sql = sql;
    d.parameters = parameters;
    throw DbError(std::move(d));
}

Xpb::Xpb(unsigned kind) {
    builder_ = util()->getXpbBuilder(status_.get(), kind, nullptr, 0);
    if (status_.failed())
        status_.raise();
}

Xpb::~Xpb() {
    if (builder_)
        builder_->dispose();
}

Xpb &Xpb::tag(unsigned char tag) {
    builder_->insertTag(status_.get(), tag);
    if (status_.failed())
        status_.raise();
    return *this;
}

Xpb &Xpb::integer(unsigned char tag, int value) {
    builder_->insertInt(status_.get(), tag, value);
    if (status_.failed())
        status_.raise();
    return *this;
}

Xpb &Xpb::string(unsigned char tag, const QByteArray &value) {
    builder_->insertBytes(status_.get(), tag, value.constData(), unsigned(value.size()));
    if (status_.failed())
        status_.raise();
    return *this;
}

unsigned Xpb::length() {
    return builder_->getBufferLength(status_.get());
}

const unsigned char *Xpb::buffer() {
    return builder_->getBuffer(status_.get());
}

} // namespace vornex::db::fb

namespace vornex::db {

namespace {

// A folder only this user can write, or nothing when `path` is something else (another
// user's folder, a link someone placed there).
bool isPrivateFolder(const QByteArray &path) {
    struct stat st {};
    if (lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0022) == 0;
}

QString chooseLockFolder() {
    const QByteArray preset = qgetenv("FIREBIRD_LOCK");
    if (!preset.isEmpty())
        return QString::fromLocal8Bit(preset);
    const QByteArray wanted =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/vornex-firebird-%1").arg(geteuid()));
    if (mkdir(wanted.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    if (isPrivateFolder(wanted))
        return QFile::decodeName(wanted);
    // The usual name is taken by something that is not ours: a fresh folder of our own.
    QByteArray pattern = wanted + "-XXXXXX";
    if (mkdtemp(pattern.data()))
        return QFile::decodeName(pattern);
    return QString();
}

} // namespace

QString prepareEmbeddedEngine() {
    static std::once_flag once;
    static QString folder;
    std::call_once(once, [] {
        folder = chooseLockFolder();
        // The engine reads the variable when it first needs its lock files, which is at the first
        // embedded attachment, so setting it here is in time.
        if (!folder.isEmpty() && qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
            qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
    });
    return folder;
}

bool isRemoteDatabase(const QString &database) {
    const QString db = database.trimmed();
    static const QStringList urlSchemes = {QStringLiteral("inet://"), QStringLiteral("inet4://"),
                                           QStringLiteral("inet6://"), QStringLiteral("wnet://"),
                                           QStringLiteral("xnet://")};
    for (const QString &scheme : urlSchemes) {
        if (db.startsWith(scheme, Qt::CaseInsensitive))
            return true;
    }
    if (db.startsWith(u'['))
        return true; // an IPv6 address: "[::1]:/data/x.fdb"
    const qsizetype colon = db.indexOf(u':');
    if (colon <= 0)
        return false;
    const QStringView host = QStringView(db).left(colon);
    if (host.size() == 1 && host[0].isLetter())
        return false; // a Windows drive
    return !host.startsWith(u'/') && !host.startsWith(u'\\') && !host.startsWith(u'.');
}

} // namespace vornex::db

#if defined(__SANITIZE_ADDRESS__)
// The embedded engine is a plug-in that the client library loads with dlopen, and LeakSanitizer
// of the GCC 12 runtime crashes at exit on the dynamic thread-local storage it leaves behind
// ("Tracer caught signal 11"). Sanitized builds of every program that uses the engine therefore
// do not track dynamic TLS, and ignore what the client library and the engine keep allocated
// for the life of the process (character set converters, plug-in tables).
extern "C" const char *__asan_default_options() {
    return "intercept_tls_get_addr=0";
}
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfbclient.so\nleak:libEngine12.so\nleak:libfbintl.so\n";
}
#endif
