#include "privatefile.h"

#include <QFile>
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

PrivateFile::PrivateFile() = default;
PrivateFile::PrivateFile(PrivateFile &&other) noexcept = default;

PrivateFile &PrivateFile::operator=(PrivateFile &&other) noexcept
{
    if (this != &other) {
        PrivateFile dropped(std::move(*this));
        m_open = std::move(other.m_open);
    }
    return *this;
}

PrivateFile::PrivateFile(const QString &stem, const QString &suffix)
{
    // Qt opens it exclusively, under a name of its own; the folder is the user's own temporary one.
    auto open = std::make_unique<Open>();
    open->file.setFileTemplate(stem + QStringLiteral("XXXXXX") + suffix);
    open->file.setAutoRemove(false);
    if (open->file.open())
        m_open = std::move(open);
}

PrivateFile::~PrivateFile()
{
    if (m_open)
        m_open->file.remove();
}

bool PrivateFile::isOpen() const
{
    return bool(m_open);
}

QString PrivateFile::path() const
{
    return m_open ? m_open->file.fileName() : QString();
}

QString PrivateFile::fill(const QByteArray &bytes)
{
    if (!m_open)
        return QString();
    const std::unique_ptr<Open> open = std::move(m_open);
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

} // namespace rdp
