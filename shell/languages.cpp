#include "languages.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>

namespace {
// Where Qt's own translation catalogues are installed.
QString qtTranslationsPath()
{
#if QT_VERSION_MAJOR < 6
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
}
} // namespace

Languages::Languages()
{
    // Compiled in, so they cannot be missing.
    (void)m_english.load(QStringLiteral(":/lang_English.qm"));
    (void)m_chinese.load(QStringLiteral(":/lang_Chinese.qm"));
    // Installed with Qt; without them the standard buttons stay English.
    if (!m_qtChinese.load(QStringLiteral("qtbase_zh_CN"), qtTranslationsPath()))
        qDebug() << "Qt's Chinese translations not found: standard buttons stay English";
}

void Languages::install(int index)
{
    if (index == kEnglish) {
        QCoreApplication::removeTranslator(&m_chinese);
        QCoreApplication::removeTranslator(&m_qtChinese);
        QCoreApplication::installTranslator(&m_english);
    } else {
        QCoreApplication::removeTranslator(&m_english);
        QCoreApplication::installTranslator(&m_chinese);
        QCoreApplication::installTranslator(&m_qtChinese);
    }
}

QString Languages::storedValue(int index)
{
    return index == kEnglish ? QStringLiteral("1") : QStringLiteral("0");
}
