#pragma once

#include "controldata.h"

#include <QObject>

// The one process-wide bridge to a driving host: it keeps the host's session record, relays the
// open and move commands, and carries reports back.
class WebViewController : public QObject
{
    Q_OBJECT

public:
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
    WebViewController() = default;
    ControlData m_data;
};
