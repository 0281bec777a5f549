/*
 * Keeps what was learned about client programs in a JSON file, so that a later run need not start
 * them. Each entry is filed under the program's path and carries a stamp of the program file, and
 * it counts only while that stamp still matches the disk. lookup() and store() both read through
 * readClients(), which discards the whole file when its format or the build that wrote it differs.
 * Whatever cannot be read or believed counts as absent, and the caller then asks the program
 * itself.
 */
#include "clientprobecache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace rdpclient {

namespace {

// Raised when what is kept, or how it is read, changes meaning.
constexpr int kFormat = 1;
// A few programs' option lists; anything far larger is not this file's.
constexpr qint64 kMaxFileBytes = 1 << 20;

QJsonObject stampObject(const ProgramStamp &stamp)
{
    // JSON numbers are doubles, exact for whole numbers up to 2^53; present-day times in
    // milliseconds, about 1.7e12, lie far below that.
    return {{QStringLiteral("file"), stamp.file},
            {QStringLiteral("size"), double(stamp.size)},
            {QStringLiteral("modified"), double(stamp.modifiedMs)},
            {QStringLiteral("changed"), double(stamp.changedMs)}};
}

ProgramStamp stampFrom(const QJsonObject &o)
{
    ProgramStamp stamp;
    stamp.file = o.value(QStringLiteral("file")).toString();
    // A missing or non-numeric field becomes -1, a size no real file has.
    stamp.size = qint64(o.value(QStringLiteral("size")).toDouble(-1));
    stamp.modifiedMs = qint64(o.value(QStringLiteral("modified")).toDouble(-1));
    stamp.changedMs = qint64(o.value(QStringLiteral("changed")).toDouble(-1));
    return stamp;
}

// Learned by this very build: another build may read a client's answers differently.
ProgramStamp ownStamp()
{
    // Replacing this application's executable changes the stamp, which drops every entry at once.
    return ProgramStamp::of(QCoreApplication::applicationFilePath());
}

// As a client's help lists them.
bool isOptionName(const QString &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (int i = 0; i < name.size(); ++i)
        if (!isOptionNameChar(name[i], i == 0))
            return false;
    return true;
}

// The entry was learned from the file that is there now.
bool stillHolds(const QString &program, const QJsonObject &entry)
{
    const ProgramStamp stamp = stampFrom(entry.value(QStringLiteral("stamp")).toObject());
    // For a program that is gone, of() returns a default stamp, so equality alone would not prove
    // that a real file is there.
    return stamp.isValid() && stamp == ProgramStamp::of(program);
}

QJsonObject readClients(const QString &file)
{
    QFile f(file);
    // The size is checked before reading, so an oversized file is not parsed at all.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes)
        return {};
    // Broken JSON ends as an empty object; its format then reads as 0, not 1, and the test below
    // rejects it.
    const QJsonObject doc = QJsonDocument::fromJson(f.read(kMaxFileBytes)).object();
    if (doc.value(QStringLiteral("format")).toInt() != kFormat ||
        stampFrom(doc.value(QStringLiteral("by")).toObject()) != ownStamp())
        return {};
    return doc.value(QStringLiteral("clients")).toObject();
}

} // namespace

ProgramStamp ProgramStamp::of(const QString &program)
{
    // Links are resolved first, so pointing a link at another client changes the stamp even if the
    // path asked for stays the same.
    const QString real = QFileInfo(program).canonicalFilePath();
    const QFileInfo info(real);
    if (real.isEmpty() || !info.isFile())
        return {};
    ProgramStamp stamp;
    stamp.file = real;
    stamp.size = info.size();
    stamp.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    // Catches a file replaced by one of equal size whose modification time was set back to the old
    // value.
    stamp.changedMs = info.metadataChangeTime().toMSecsSinceEpoch();
    return stamp;
}

bool ProgramStamp::operator==(const ProgramStamp &other) const
{
    return file == other.file && size == other.size && modifiedMs == other.modifiedMs &&
           changedMs == other.changedMs;
}

ClientProbeCache::ClientProbeCache(QString file) : m_file(std::move(file)) {}

QString ClientProbeCache::defaultFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/client-probe.json");
}

std::optional<ClientInfo> ClientProbeCache::lookup(const QString &program) const
{
    if (m_file.isEmpty() || program.isEmpty())
        return std::nullopt;
    // A program without an entry gives an empty object here, which fails the stamp test.
    const QJsonObject entry = readClients(m_file).value(program).toObject();
    if (!stillHolds(program, entry))
        return std::nullopt;
    ClientInfo info;
    info.program = program;
    info.version = entry.value(QStringLiteral("version")).toString();
    // The major version is not stored but derived again, so the two cannot disagree.
    info.majorVersion = majorOf(info.version);
    const QJsonArray options = entry.value(QStringLiteral("options")).toArray();
    for (const QJsonValue &v : options) {
        // One bad name rejects the entire entry: with a shortened list, keepOffered() would leave
        // out options the client does offer.
        if (!isOptionName(v.toString()))
            return std::nullopt;
        info.offered.insert(v.toString());
    }
    // What store() never keeps is not believed either.
    if (info.majorVersion <= 0 || info.version.size() > 32 || info.offered.isEmpty())
        return std::nullopt;
    info.optionsFromHelp = true;
    return info;
}

void ClientProbeCache::store(const ClientInfo &info, const ProgramStamp &stamp) const
{
    // Partial answers are not kept. A FreeRDP 2 that found no display gave no version, so it is
    // asked again next run, when a display may be there.
    if (m_file.isEmpty() || !stamp.isValid() || majorOf(info.version) <= 0 ||
        !info.optionsFromHelp || info.offered.isEmpty())
        return;
    // Programs that are gone or changed since are dropped, so the file holds only what is
    // installed.
    QJsonObject clients;
    const QJsonObject kept = readClients(m_file);
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it.key() != info.program && stillHolds(it.key(), it.value().toObject()))
            clients.insert(it.key(), it.value());
    QStringList names(info.offered.begin(), info.offered.end());
    // A QSet has no fixed order; sorting makes the same options give the same text.
    names.sort();
    clients.insert(info.program,
                   QJsonObject{{QStringLiteral("stamp"), stampObject(stamp)},
                               {QStringLiteral("version"), info.version},
                               {QStringLiteral("options"), QJsonArray::fromStringList(names)}});
    const QJsonObject doc{{QStringLiteral("format"), kFormat},
                          {QStringLiteral("by"), stampObject(ownStamp())},
                          {QStringLiteral("clients"), clients}};
    // QSaveFile does not create missing folders, and the cache folder may not exist yet.
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    // Writes to a temporary file that replaces the old one on commit(), so a reader never meets a
    // half-written cache. If a step fails, the old file stays and the cost is asking the client
    // again.
    QSaveFile out(m_file);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(doc).toJson(QJsonDocument::Compact));
        out.commit();
    }
}

} // namespace rdpclient
