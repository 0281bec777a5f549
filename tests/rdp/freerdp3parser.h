#pragma once

// The command-line parser of the installed FreeRDP 3 client library, the one xfreerdp3 runs, loaded
// at run time so that no development package is needed: it shows what the client reads from an
// argument list, value by value, without connecting anywhere.
#include <QByteArray>
#include <QLibrary>
#include <QStringList>

#include <vector>

class FreeRdp3Parser
{
public:
    FreeRdp3Parser()
    {
        m_core.setFileNameAndVersion(QStringLiteral("freerdp3"), 3);
        m_client.setFileNameAndVersion(QStringLiteral("freerdp-client3"), 3);
        if (!m_core.load() || !m_client.load())
            return;
        m_new = reinterpret_cast<New>(m_core.resolve("freerdp_settings_new"));
        m_free = reinterpret_cast<Free>(m_core.resolve("freerdp_settings_free"));
        m_key = reinterpret_cast<Key>(m_core.resolve("freerdp_settings_get_key_for_name"));
        m_string = reinterpret_cast<String>(m_core.resolve("freerdp_settings_get_string"));
        m_bool = reinterpret_cast<Bool>(m_core.resolve("freerdp_settings_get_bool"));
        m_uint = reinterpret_cast<Uint>(m_core.resolve("freerdp_settings_get_uint32"));
        m_version = reinterpret_cast<Version>(m_core.resolve("freerdp_get_version"));
        m_parse =
            reinterpret_cast<Parse>(m_client.resolve("freerdp_client_settings_parse_command_line"));
    }
    ~FreeRdp3Parser() { release(); }
    FreeRdp3Parser(const FreeRdp3Parser &) = delete;
    FreeRdp3Parser &operator=(const FreeRdp3Parser &) = delete;

    bool isLoaded() const
    {
        return m_new && m_free && m_key && m_string && m_bool && m_uint && m_version && m_parse;
    }
    QString why() const { return m_core.errorString() + QLatin1Char(' ') + m_client.errorString(); }
    int minorVersion() const
    {
        int major = 0, minor = 0, revision = 0;
        m_version(&major, &minor, &revision);
        return minor;
    }

    // Parses "xfreerdp3 /v:127.0.0.1" and the arguments; the parser's status, 0 when accepted.
    int parse(const QStringList &arguments)
    {
        release();
        m_settings = m_new(0);
        std::vector<QByteArray> storage{"xfreerdp3", "/v:127.0.0.1"};
        for (const QString &a : arguments)
            storage.push_back(a.toUtf8());
        std::vector<char *> argv;
        for (QByteArray &s : storage)
            argv.push_back(s.data()); // the parser masks secrets in place
        argv.push_back(nullptr);
        return m_parse(m_settings, int(storage.size()), argv.data(), 0);
    }
    // Values of the last parse, by FreeRDP's setting names without the "FreeRDP_" prefix; a null
    // string for an unset text.
    QString text(const char *name) const
    {
        const char *v = m_string(m_settings, key(name));
        return v ? QString::fromUtf8(v) : QString();
    }
    bool flag(const char *name) const { return m_bool(m_settings, key(name)) != 0; }
    quint32 number(const char *name) const { return m_uint(m_settings, key(name)); }

private:
    int key(const char *name) const
    {
        const int k = int(m_key(QByteArray("FreeRDP_").append(name).constData()));
        Q_ASSERT_X(k >= 0, "FreeRdp3Parser", name);
        return k;
    }
    void release()
    {
        if (m_settings)
            m_free(m_settings);
        m_settings = nullptr;
    }
    using New = void *(*)(quint32);
    using Free = void (*)(void *);
    using Key = qintptr (*)(const char *);
    using String = const char *(*)(const void *, int);
    using Bool = int (*)(const void *, int);
    using Uint = quint32 (*)(const void *, int);
    using Version = void (*)(int *, int *, int *);
    using Parse = int (*)(void *, int, char **, int);
    QLibrary m_core, m_client;
    New m_new = nullptr;
    Free m_free = nullptr;
    Key m_key = nullptr;
    String m_string = nullptr;
    Bool m_bool = nullptr;
    Uint m_uint = nullptr;
    Version m_version = nullptr;
    Parse m_parse = nullptr;
    void *m_settings = nullptr;
};
