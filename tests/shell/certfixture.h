/*
 * Runs the openssl command line tool in a temporary directory to build roots, intermediates and
 * leaves, and serves a chosen chain over TLS from inside the test process. make() has to succeed
 * first, since path(), certificate() and key() only refer to files that openssl left behind. A
 * certificate's files share one base name, with .key, .csr, .ext and .pem endings, and an issuer
 * is given by that same base name. The server does not use the fixture: it takes loaded
 * certificates and a key, and needs a running event loop to accept and answer.
 */
#pragma once

// Certificates made by openssl for the private CA tests, and a small HTTPS server on 127.0.0.1
// that presents one of them.

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

// How a leaf's key is made and its certificate signed, and the name in its subject.
struct CertKind
{
    // The words that follow -newkey on the openssl command line, the algorithm first and then each
    // option as an argument of its own. The default makes a P-256 key.
    QStringList key{QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                    QStringLiteral("ec_paramgen_curve:prime256v1")};
    // Goes to openssl x509 with a dash in front, so "sha1" becomes "-sha1". It sets the digest of
    // the issuer's signature on the certificate, not that of the signing request.
    QString digest = QStringLiteral("sha256");
    QString commonName; // the leaf's own name when empty
};

class CertFixture
{
public:
    // ca.pem and other-ca.pem are roots. Each leaf <name>.pem has <name>.key and, for
    // "via-intermediate", the intermediate in intermediate.pem.
    bool make()
    {
        // QTemporaryDir creates its directory in the constructor, so a failure there can only be
        // noticed here.
        if (!m_dir.isValid())
            return false;
        // Both entries are needed: a client that connects by address looks for an IP entry, one
        // that connects by name for a DNS entry, and the tests do both.
        const QString sanLocal = QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1");
        // The order matters, because signing reads the issuer's .pem and .key: each issuer stands
        // before its leaves, as "intermediate" does before "via-intermediate". && keeps that order
        // and stops at the first step that fails.
        return root(QStringLiteral("ca"), QStringLiteral("Test Company CA")) &&
               root(QStringLiteral("other-ca"), QStringLiteral("Another CA")) &&
               leaf(QStringLiteral("good"), QStringLiteral("ca"), sanLocal, 30) &&
               leaf(QStringLiteral("wrong-name"), QStringLiteral("ca"),
                    QStringLiteral("subjectAltName=DNS:elsewhere.example"), 30) &&
               leaf(QStringLiteral("other-ca-signed"), QStringLiteral("other-ca"), sanLocal, 30) &&
               leaf(QStringLiteral("expired"), QStringLiteral("ca"), sanLocal, -1) &&
               leaf(QStringLiteral("intermediate"), QStringLiteral("ca"),
                    QStringLiteral("basicConstraints=critical,CA:TRUE\n"
                                   "keyUsage=critical,keyCertSign,cRLSign"),
                    30) &&
               leaf(QStringLiteral("via-intermediate"), QStringLiteral("intermediate"), sanLocal,
                    30) &&
               browserRuleLeaves(sanLocal);
    }
    QString path(const QString &name) const
    {
        // Only puts the name together; it does not check that the file exists.
        return m_dir.filePath(name + QStringLiteral(".pem"));
    }
    QSslCertificate certificate(const QString &name) const
    {
        // fromPath() returns a list, which is empty when nothing could be read. value(0) then
        // gives a null certificate where an index would be out of range.
        return QSslCertificate::fromPath(path(name)).value(0);
    }
    QSslKey key(const QString &name) const
    {
        QFile f(m_dir.filePath(name + QStringLiteral(".key")));
        f.open(QIODevice::ReadOnly);
        const QByteArray pem = f.readAll();
        // Nothing records which kind of key a leaf has, so the text is tried as EC first and as
        // RSA when that gives a null key, as for "rsa-2048".
        const QSslKey ec(pem, QSsl::Ec, QSsl::Pem);
        return ec.isNull() ? QSslKey(pem, QSsl::Rsa, QSsl::Pem) : ec;
    }
    // Both roots in one file, as an administrator may deliver them.
    QString bothCasPath() const
    {
        const QString both = m_dir.filePath(QStringLiteral("both.pem"));
        QFile out(both);
        // Truncating makes repeated calls give the same two certificates instead of a growing
        // file. The destructor of out flushes it before the caller gets the path.
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (const QString &name : {QStringLiteral("other-ca"), QStringLiteral("ca")}) {
            QFile in(path(name));
            in.open(QIODevice::ReadOnly);
            out.write(in.readAll());
        }
        return both;
    }

private:
    using Kind = CertKind;
    static Kind keyed(const QString &algorithm, const QString &option = QString())
    {
        Kind k;
        // Replaces the default list as a whole, so an EC key needs its curve in option. "ec" with
        // "ec_paramgen_curve:secp384r1" gives three words: ec, -pkeyopt and the curve; "rsa:1024"
        // alone gives just itself.
        k.key = QStringList{algorithm};
        if (!option.isEmpty())
            k.key << QStringLiteral("-pkeyopt") << option;
        return k;
    }

    // Leaves that OpenSSL alone takes but the browser refuses, each beside one that both take.
    bool browserRuleLeaves(const QString &sanLocal)
    {
        const QString ca = QStringLiteral("ca");
        Kind cnOnly;
        // The host name stands in the subject only, because the extensions given to this leaf
        // below hold no subjectAltName.
        cnOnly.commonName = QStringLiteral("localhost");
        Kind sha1;
        sha1.digest = QStringLiteral("sha1");
        // The same extensions as the other intermediate has, so that the SHA-1 signature is the
        // only thing that sets this one apart.
        const QString intermediateExtensions = QStringLiteral(
            "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign");
        const auto san = [](const QString &dns) {
            return QStringLiteral("subjectAltName=DNS:") + dns;
        };
        // "sha1-intermediate" has to come before the leaf it signs. That leaf keeps the default
        // sha256, so in its chain the SHA-1 signature is on the intermediate alone.
        return leaf(QStringLiteral("cn-only"), ca, QStringLiteral("basicConstraints=CA:FALSE"), 30,
                    cnOnly) &&
               leaf(QStringLiteral("sha1"), ca, sanLocal, 30, sha1) &&
               leaf(QStringLiteral("rsa-1024"), ca, sanLocal, 30,
                    keyed(QStringLiteral("rsa:1024"))) &&
               leaf(QStringLiteral("rsa-2048"), ca, sanLocal, 30,
                    keyed(QStringLiteral("rsa:2048"))) &&
               leaf(QStringLiteral("ec-224"), ca, sanLocal, 30,
                    keyed(QStringLiteral("ec"), QStringLiteral("ec_paramgen_curve:secp224r1"))) &&
               leaf(QStringLiteral("ec-384"), ca, sanLocal, 30,
                    keyed(QStringLiteral("ec"), QStringLiteral("ec_paramgen_curve:secp384r1"))) &&
               leaf(QStringLiteral("wildcard-co-uk"), ca, san(QStringLiteral("*.co.uk")), 30) &&
               leaf(QStringLiteral("wildcard-company"), ca, san(QStringLiteral("*.example.co.uk")),
                    30) &&
               leaf(QStringLiteral("wildcard-com"), ca, san(QStringLiteral("*.example.com")), 30) &&
               leaf(QStringLiteral("partial-wildcard"), ca, san(QStringLiteral("p*.example.com")),
                    30) &&
               leaf(QStringLiteral("sha1-intermediate"), ca, intermediateExtensions, 30, sha1) &&
               leaf(QStringLiteral("via-sha1-intermediate"), QStringLiteral("sha1-intermediate"),
                    sanLocal, 30);
    }

    bool run(const QStringList &args)
    {
        QProcess p;
        // The other methods pass bare file names such as ca.pem, which openssl resolves against
        // this directory.
        p.setWorkingDirectory(m_dir.path());
        // openssl writes its errors to stderr; merging the channels brings them into the readAll()
        // of the warning below.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        // waitForFinished() is false both when openssl cannot be started and when it takes over 30
        // seconds. The exit status is checked before the code, since a crashed process has no
        // meaningful exit code.
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            qWarning("openssl %s: %s", qPrintable(args.join(QLatin1Char(' '))),
                     p.readAll().constData());
            return false;
        }
        return true;
    }
    bool root(const QString &name, const QString &commonName)
    {
        // With -x509, req writes a self-signed certificate instead of a signing request, so key
        // and root come from one command. -nodes leaves the key unencrypted; otherwise openssl
        // would ask for a passphrase.
        return run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                    QStringLiteral("-out"), name + QStringLiteral(".pem"), QStringLiteral("-days"),
                    QStringLiteral("30"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=") + commonName});
    }
    // A key and a signing request for the leaf <name>.
    bool request(const QString &name, const Kind &kind = Kind())
    {
        // The request carries only the key and the subject. The extensions are added at signing,
        // by leaf() or expiredLeaf(), so they are not given here.
        return run(QStringList{QStringLiteral("req"), QStringLiteral("-newkey")} + kind.key +
                   QStringList{QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                               name + QStringLiteral(".key"), QStringLiteral("-out"),
                               name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                               QStringLiteral("/CN=") +
                                   (kind.commonName.isEmpty() ? name : kind.commonName)});
    }
    // days -1 gives a certificate that ended before today: it is signed with fixed dates in the
    // past, the one way that both OpenSSL 3.0 and 3.5 take (3.5 refuses a negative -days).
    bool leaf(const QString &name, const QString &issuer, const QString &extensions, int days,
              const Kind &kind = Kind())
    {
        // Any negative value takes this path. kind is not passed on, so an expired leaf has the
        // default key, a sha256 signature and its own name as subject.
        if (days < 0)
            return expiredLeaf(name, issuer, extensions);
        QFile ext(m_dir.filePath(name + QStringLiteral(".ext")));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write(extensions.toUtf8() + '\n');
        // Closing flushes the text to disk before openssl, a separate process, reads it.
        ext.close();
        // The request comes first because x509 reads its .csr. -CAcreateserial lets the first leaf
        // of an issuer succeed while that issuer has no serial file yet. For "sha1" under "ca"
        // this signs sha1.csr with ca.key and writes sha1.pem.
        return request(name, kind) &&
               run({QStringLiteral("x509"), QStringLiteral("-req"),
                    QStringLiteral("-") + kind.digest, QStringLiteral("-in"),
                    name + QStringLiteral(".csr"), QStringLiteral("-CA"),
                    issuer + QStringLiteral(".pem"), QStringLiteral("-CAkey"),
                    issuer + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
                    QStringLiteral("-out"), name + QStringLiteral(".pem"), QStringLiteral("-days"),
                    QString::number(days), QStringLiteral("-extfile"),
                    name + QStringLiteral(".ext")});
    }

    bool expiredLeaf(const QString &name, const QString &issuer, const QString &extensions)
    {
        // "openssl ca" takes explicit start and end dates but wants a small CA database: this
        // configuration, an index file that exists even if empty, and a serial number file.
        QFile conf(m_dir.filePath(QStringLiteral("past-ca.cnf")));
        QFile index(m_dir.filePath(QStringLiteral("index.txt")));
        if (!conf.open(QIODevice::WriteOnly) || !index.open(QIODevice::WriteOnly))
            return false;
        // The relative names work because run() starts openssl in the same directory. The policy
        // asks for a common name only, which is all that request() puts in the subject. The
        // extensions come last so that they fall into the [leaf] section, which -extensions
        // selects below.
        conf.write("[ca]\ndefault_ca = past\n[past]\ndatabase = index.txt\nnew_certs_dir = .\n"
                   "serial = past.srl\ndefault_md = sha256\npolicy = any\nunique_subject = no\n"
                   "[any]\ncommonName = supplied\n[leaf]\n" +
                   extensions.toUtf8() + '\n');
        conf.close();
        index.close();
        QFile serial(m_dir.filePath(QStringLiteral("past.srl")));
        if (!serial.open(QIODevice::WriteOnly))
            return false;
        serial.write("01\n");
        serial.close();
        // -batch signs without asking for confirmation, which nobody could give here. -notext
        // keeps the readable dump out of the .pem file.
        return request(name) &&
               run({QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"),
                    QStringLiteral("past-ca.cnf"), QStringLiteral("-extensions"),
                    QStringLiteral("leaf"), QStringLiteral("-cert"),
                    issuer + QStringLiteral(".pem"), QStringLiteral("-keyfile"),
                    issuer + QStringLiteral(".key"), QStringLiteral("-startdate"),
                    QStringLiteral("20200101000000Z"), QStringLiteral("-enddate"),
                    QStringLiteral("20200201000000Z"), QStringLiteral("-notext"),
                    QStringLiteral("-in"), name + QStringLiteral(".csr"), QStringLiteral("-out"),
                    name + QStringLiteral(".pem")});
    }

    // Removed with all keys and certificates when the fixture is destroyed, so no path from it may
    // be used after that.
    QTemporaryDir m_dir;
};

// Answers the identity check as the portal does and every other request with a small page, over
// TLS with the given certificate chain.
class TinyHttpsServer : public QTcpServer
{
public:
    // The chain starts with the server's own certificate, followed by any intermediates, and the
    // key must belong to that first certificate.
    TinyHttpsServer(const QList<QSslCertificate> &chain, const QSslKey &key)
        : m_chain(chain), m_key(key)
    {
    }
    // The port is known only after listen() has succeeded; before that serverPort() is 0.
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/").arg(serverPort()); }
    QString localhostUrl() const
    {
        // Reaches the same server as url(), but makes the client check the certificate against a
        // DNS name instead of an address.
        return QStringLiteral("https://localhost:%1/").arg(serverPort());
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // The server is the parent, so connections still open go away with it; others delete
        // themselves once disconnected.
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificateChain(m_chain);
        socket->setPrivateKey(m_key);
        // Clients are not asked for a certificate of their own.
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(socket, &QSslSocket::readyRead, socket, [socket] { answer(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Comes last because the handshake uses the chain and key set above.
        socket->startServerEncryption();
    }

private:
    static void answer(QSslSocket *socket)
    {
        // A request can arrive in pieces, so the bytes so far are kept in a property of the
        // socket, and nothing is sent until the blank line that ends the headers. After "GET / HT"
        // the method just returns and waits for the next readyRead. Only the first line decides
        // the answer, so a header that mentions the path does not change it.
        const QByteArray seen = socket->property("seen").toByteArray() + socket->readAll();
        socket->setProperty("seen", seen);
        if (!seen.contains("\r\n\r\n"))
            return;
        // The login's identity check gets the portal's answer, everything else the page.
        const bool identity = seen.left(seen.indexOf('\n')).contains("/is-me.do");
        const QByteArray body =
            identity ? "{\"isMe\": true}" : "<html><body>private CA page</body></html>";
        // The length is taken from the body itself, 14 for the JSON answer, so a client can tell a
        // complete answer from one cut short.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " +
                      QByteArray(identity ? "application/json" : "text/html") +
                      "\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Closes only after the pending bytes are written; abort() would drop them.
        socket->disconnectFromHost();
    }

    QList<QSslCertificate> m_chain;
    QSslKey m_key;
};
