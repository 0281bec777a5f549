#include "privatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace rdp {

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct PrivateFile::Open
{
    QTemporaryFile file;
};

PrivateFile::PrivateFile(const QString &stem, const QString &suffix)
{
    // Qt opens it exclusively, under a name of its own; the folder is the user's own temporary one.
    auto open = std::make_unique<Open>();
    open->file.setFileTemplate(stem + QStringLiteral("XXXXXX") + suffix);
    open->file.setAutoRemove(false);
    if (open->file.open())
        m_open.reset(open.release());
}

void PrivateFile::Remove::operator()(Open *open) const
{
    open->file.remove();
    delete open;
}

QString PrivateFile::path() const
{
    return m_open ? m_open->file.fileName() : QString();
}

QString PrivateFile::fill(const QByteArray &bytes)
{
    if (!m_open)
        return QString();
    const std::unique_ptr<Open> open(m_open.release());
    if (open->file.write(bytes) != bytes.size() || !open->file.flush()) {
        open->file.remove();
        return QString();
    }
    const QString path = open->file.fileName();
    open->file.close();
    return path;
}

QString createPrivateFile(const QString &stem, const QString &suffix, const QByteArray &bytes)
{
    return PrivateFile(stem, suffix).fill(bytes);
}

bool makePrivateDirectory(const QString &path)
{
    // Under the user's own profile the folder's rights are inherited from it.
    QDir().mkdir(path);
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

} // namespace rdp
