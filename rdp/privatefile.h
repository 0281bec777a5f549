#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// The connection file's own reads and writes, by the platform's calls: they lie on the path from
// the download to the client, where Qt's file classes cost several times the system calls.
namespace rdp {

// The whole file; empty when it cannot be opened.
QByteArray readWholeFile(const QString &path);

// A new file named `stem`, six random letters or digits and `suffix`, readable by the user only
// from the moment it exists, holding `bytes`. Never an existing file or a link. Returns its path;
// empty on failure, and then nothing is left behind.
QString createPrivateFile(const QString &stem, const QString &suffix, const QByteArray &bytes);

// The same file made before its bytes are known: making it is the slow part on a disk, and can be
// done while they are still on their way. Removed when dropped unfilled.
// The directory at path, made if missing (not its parents), when it is a real directory (not a
// link) that only the user can write; false otherwise, and then nothing is changed. Where the
// platform's rights are not plain mode bits, the user's own folders are taken as they are.
bool makePrivateDirectory(const QString &path);

class PrivateFile
{
public:
    PrivateFile() = default;
    PrivateFile(const QString &stem, const QString &suffix);

    // Made, open and not yet filled.
    bool isOpen() const { return bool(m_open); }
    QString path() const;
    // Writes the bytes and closes the file, which is then the caller's. Returns its path; empty on
    // failure or when it is not open, and then nothing is left behind.
    QString fill(const QByteArray &bytes);

private:
    struct Open;
    // Closes and removes a file let go unfilled.
    struct Remove
    {
        void operator()(Open *open) const;
    };
    std::unique_ptr<Open, Remove> m_open;
};

} // namespace rdp
