#include "privatefile.h"

#include <QDir>
#include <QFileInfo>

namespace rdp {

bool makePrivateDirectory(const QString &path)
{
    // Under the user's own profile the folder's rights are inherited from it.
    QDir().mkdir(path);
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

} // namespace rdp
