#pragma once

#include "controldata.h"

#include <QObject>

// The bridge to a driving host: it keeps the host's session record, relays the open and move
// commands, and carries reports back. The application has one, instance(); tests make their own.
class WebViewController : public QObject
{
    Q_OBJECT

public:
    explicit WebViewController(QObject *parent = nullptr) : QObject(parent) {}
    static WebViewController *instance();

    ControlData controlData() const { return m_data; }
    QString displayMode() const { return m_data.displayMode; }

    void reportToHost(const QString &key, const QString &value);
    void updateOvirtCredentials(const QString &username, const QString &password,
                                const QString &domain, bool rememberMe);

    // Base-10 integer of the whole text, 0 when it is not one or does not fit 32 bits.
    static int parseEntityId(const QString &value);
    // A host's flag text is true when it contains "true" in lower case.
    static bool parseFlag(const QString &value) { return value.contains(QLatin1String("true")); }

signals:
    void cmdMoveWindow(QString moveMode);
    void loadSource();
    void report(QString key, QString value);

public slots:
    void doReportControlCmdFromServer(QString key, QString value);

private:
    ControlData m_data;
};
