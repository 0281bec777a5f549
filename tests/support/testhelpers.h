#pragma once

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

// Answers the application's modal boxes the way a person would: it notes title and text, then
// presses the box's default button. Without a person nothing else would close them.
class ModalBoxWatcher : public QObject
{
public:
    struct Box
    {
        QString title;
        QString text;
    };

    explicit ModalBoxWatcher(QObject *parent = nullptr) : QObject(parent)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box || !box->isVisible() || box == m_last)
                return;
            m_last = box;
            boxes.append({box->windowTitle(), box->text()});
            if (m_autoClose)
                QTimer::singleShot(0, box, [box] { box->accept(); });
        });
        m_timer.start(20);
    }
    void setAutoClose(bool on) { m_autoClose = on; }

    QList<Box> boxes;

private:
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
    bool m_autoClose = true;
};

// The visible top-level window of that object name, if any.
inline QWidget *visibleTopLevel(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

// Fresh, private settings for a test: Qt's test-mode locations, emptied.
inline QString resetTestSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir(dir).removeRecursively();
    return dir;
}
