#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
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

// True once the predicate holds, checked between slices of a running event loop; false when the
// time is up. Not QTest::qWaitFor: in Qt 5 each of its passes takes only the events already queued
// and then sleeps, which makes the web engine's chains of events many times slower.
template <typename Predicate> bool waitUntil(Predicate predicate, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!predicate()) {
        if (clock.elapsed() >= timeoutMs)
            return predicate();
        QTest::qWait(10);
    }
    return true;
}

// The child of that type and object name, if any.
template <typename T> T *childNamed(QObject &root, const char *name)
{
    return root.findChild<T *>(QLatin1String(name));
}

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

// The system-wide settings of a test: a folder of its own, set through Qt's switch for where the
// system scope lives, so that tests need no /etc.
class SystemSettingsRoot
{
public:
    bool install()
    {
        if (!m_root.isValid())
            return false;
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_root.path());
        return true;
    }
    QString path() const { return m_root.path(); }
    QString file() const
    {
        return m_root.path() + QLatin1Char('/') + QCoreApplication::applicationName() +
               QStringLiteral("/ClientConfig.ini");
    }
    // What an administrator writes by hand.
    bool write(const QByteArray &text) const
    {
        QDir().mkpath(QFileInfo(file()).path());
        QFile f(file());
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
    }

private:
    QTemporaryDir m_root;
};

// Answers the remote desktop client's credentials question, if one is shown, with `text` in each
// field the person may change: the dialog of a group, or the one of a question alone.
inline bool answerClientCredentials(const QString &text)
{
    if (QWidget *dialog = visibleTopLevel("credentialsPrompt")) {
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
            if (!edit->isReadOnly())
                edit->setText(text);
        dialog->findChild<QPushButton *>(QStringLiteral("credentialsOk"))->click();
        return true;
    }
    if (auto *ask = qobject_cast<QInputDialog *>(visibleTopLevel("credentialPrompt"))) {
        ask->setTextValue(text);
        ask->accept();
        return true;
    }
    return false;
}
