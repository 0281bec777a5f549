#pragma once

#include "clientprobe.h"

#include <QString>

#include <optional>

namespace rdpclient {

// What identifies one program file on disk: a reinstall, an upgrade or a switch of the
// alternatives link gives another stamp.
struct ProgramStamp
{
    QString file; // the program's real file, links resolved; empty when it does not exist
    qint64 size = 0;
    qint64 modifiedMs = 0;
    qint64 changedMs = 0;

    static ProgramStamp of(const QString &program);
    bool isValid() const { return !file.isEmpty(); }
    bool operator==(const ProgramStamp &other) const;
    bool operator!=(const ProgramStamp &other) const { return !(*this == other); }
};

// Keeps what earlier runs learned about client programs, so that a start does not run a client
// whose file is still the one that was asked. Only complete answers are kept: a client that did
// not say its version or list its options is asked again next time.
class ClientProbeCache
{
public:
    // An empty file keeps nothing.
    explicit ClientProbeCache(QString file);
    // In the user's cache folder.
    static QString defaultFile();

    // What was learned from `program`, if its file is still the one learned from.
    std::optional<ClientInfo> lookup(const QString &program) const;
    // Keeps `info` for its program, learned while the program's file had `stamp`.
    void store(const ClientInfo &info, const ProgramStamp &stamp) const;

private:
    QString m_file;
};

} // namespace rdpclient
