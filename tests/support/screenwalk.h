#pragma once

// What a person has in front of them, for tests that drive the real program: the X display the
// test runs on, a window manager, windows found by their titles, synthetic keys and clicks through
// XTEST (xdotool), and pictures of the screen.
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QThread>

namespace screenwalk {

// Runs a short X tool to its end and gives what it printed.
inline QString run(const QString &program, const QStringList &args, int timeoutMs = 10000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline bool haveTools()
{
    for (const char *tool : {"xdotool", "xprop", "xwininfo", "import"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

// True once the predicate holds, with the caller's own event loop running between looks.
template <typename Predicate> bool waitFor(Predicate predicate, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!predicate()) {
        if (clock.elapsed() >= timeoutMs)
            return predicate();
        QTest::qWait(40);
    }
    return true;
}

// A window manager of the display's own, as a person's session has: it gives a new window the
// keyboard, frames it and stacks dialogs over their windows.
class WindowManager
{
public:
    bool start()
    {
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty())
            return false;
        m_process.start(openbox, {QStringLiteral("--sm-disable")});
        if (!m_process.waitForStarted(5000))
            return false;
        // Ready once it has said so on the root window.
        return waitFor(
            [] {
                return run(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QLatin1String("window id"));
            },
            10000);
    }
    ~WindowManager()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(2000))
                m_process.kill();
            m_process.waitForFinished(1000);
        }
    }

private:
    QProcess m_process;
};

// The visible windows whose title matches, newest last.
inline QStringList windows(const QString &titlePattern)
{
    const QString out =
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--name"), titlePattern});
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

inline QString waitForWindow(const QString &titlePattern, int timeoutMs)
{
    QString found;
    waitFor(
        [&] {
            const QStringList ids = windows(titlePattern);
            found = ids.isEmpty() ? QString() : ids.last();
            return !found.isEmpty();
        },
        timeoutMs);
    return found;
}

inline bool waitForNoWindow(const QString &titlePattern, int timeoutMs)
{
    return waitFor([&] { return windows(titlePattern).isEmpty(); }, timeoutMs);
}

inline QString focusedWindow()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
}

// Keys go to whatever has the keyboard, as a person's would.
inline void key(const QString &keys)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"), keys});
}

inline void type(const QString &text)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

// A click at a point of a window, in the window's own coordinates.
inline void click(const QString &window, QPoint at)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// Where a window is on the screen, its frame left out.
inline QRect geometry(const QString &window)
{
    const QString out = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    int x = 0, y = 0, width = 0, height = 0;
    for (QString line : out.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        const int value = line.section(QLatin1Char(':'), 1).trimmed().toInt();
        if (line.startsWith(QLatin1String("Absolute upper-left X:")))
            x = value;
        else if (line.startsWith(QLatin1String("Absolute upper-left Y:")))
            y = value;
        else if (line.startsWith(QLatin1String("Width:")))
            width = value;
        else if (line.startsWith(QLatin1String("Height:")))
            height = value;
    }
    return QRect(x, y, width, height);
}

// What a person sees of the window now: the screen's pixels where it is, whatever lies on top.
// Taken by ImageMagick's import from the root window, the same way on every Qt.
inline QImage picture(const QString &window)
{
    const QRect r = geometry(window);
    if (r.isEmpty())
        return {};
    QProcess p;
    p.start(QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
             QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()),
             QStringLiteral("+repage"), QStringLiteral("png:-")});
    if (!p.waitForFinished(10000))
        return {};
    return QImage::fromData(p.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

// The part of an area whose pixels are near a colour, 0 to 1.
inline double share(const QImage &image, const QRect &area, const QColor &colour, int slack = 24)
{
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return 0;
    int hits = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) <= slack &&
                qAbs(c.green() - colour.green()) <= slack &&
                qAbs(c.blue() - colour.blue()) <= slack)
                ++hits;
        }
    return double(hits) / (r.width() * r.height());
}

// The part of an area's pixels that differ between two pictures.
inline double difference(const QImage &a, const QImage &b, const QRect &area)
{
    const QRect r = area.intersected(a.rect()).intersected(b.rect());
    if (r.isEmpty())
        return 1;
    int differing = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++differing;
    return double(differing) / (r.width() * r.height());
}

} // namespace screenwalk
