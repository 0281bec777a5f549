#pragma once

// A FreeRDP shadow server on 127.0.0.1 for a test: the real server a real client connects to.

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

class ShadowServer
{
public:
    ShadowServer()
    {
        QObject::connect(&m_process, &QProcess::readyRead, &m_process,
                         [this] { m_log += m_process.readAll(); });
    }
    ~ShadowServer() { stop(); }

    // Started on a free port with `extra` arguments; true once it takes connections. The server
    // now and then fails to open the display at start and then ends at once: three tries.
    bool start(const QString &program, const QStringList &extra,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return false;
            m_port = probe.serverPort();
            probe.close();
            m_log.clear();
            m_process.setProcessChannelMode(QProcess::MergedChannels);
            m_process.setProcessEnvironment(env);
            m_process.start(program, QStringList{QStringLiteral("/port:%1").arg(m_port),
                                                 QStringLiteral("/bind-address:127.0.0.1")} +
                                         extra);
            if (!m_process.waitForStarted())
                return false;
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 10000 && m_process.state() == QProcess::Running) {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, m_port);
                if (s.waitForConnected(200))
                    return true;
                QTest::qWait(50);
            }
            stop();
        }
        return false;
    }
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    quint16 port() const { return m_port; }
    // Everything it printed since its start (or the last clearLog).
    const QByteArray &log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_log;
    quint16 m_port = 0;
};
