/*
 * Checks how the end of an RDP client is turned into a reason and a text for the person, from
 * tables of exit codes and client output. A table row gives the code, the output and the reason
 * expected, and the slot of the same name passes them to ClientExit::reasonFor. The output goes in
 * whole, or as a ClientExit::Output that take() fills line by line. Output is also tested by
 * itself for what it remembers between lines: the last error, the last connect error, a lost
 * connection and a failed gateway. A last check holds the texts apart, one for each reason that
 * has one.
 */
#include "clientexit.h"
#include "clientlauncher.h"
#include "clientprobe.h"
#include "clientprompter.h"
#include "clienttest.h"
#include "connectionfile.h"
#include "freerdprequired.h"
#include "rdpclient.h"
#include "sessionprocess.h"
#include "settings.h"
#include "standinclient.h"
#include "testhelpers.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace clienttest;

// Qt Test runs the private slots as tests, apart from initTestCase, init, cleanup and those ending
// in _data. A _data slot fills the table for its namesake, which then runs once per row, with init
// and cleanup around each run.
class TestClientExit : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    // Begun and ended around each table row, not once per table, because Qt Test calls init and
    // cleanup for each row.
    CaseFixture cases;

private slots:
    // Runs once, before the first test. What has to be fresh for each row belongs in init instead.
    void initTestCase() { resetTestSettings(); }
    void init() { cases.begin(); }
    void cleanup() { cases.end(); }

    // Rows with little or no output, so the verdict rests on the number and the two flags. The
    // flags can overrule the number: 11 is None after a normal exit but Failed after a crash.
    void exitReasons_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("crashed");
        // With code 143 and no output this flag alone decides: set, the reason is
        // CertificateRefused; clear, it is Failed.
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QByteArray>("line");
        // The reason goes through the table as an int, a type Qt Test can store and print without
        // anything being declared for the enum.
        QTest::addColumn<int>("reason");
        using R = ClientExit::Reason;
        // Codes as FreeRDP 2.11 and 3.10 gave them against the shadow servers.
        QTest::newRow("closed") << 0 << false << false << QByteArray() << int(R::None);
        // Code 1 is an ending the person did not ask for and gives Dropped, while 0 and 11 give
        // None and so no message.
        QTest::newRow("server ended it") << 1 << false << false << QByteArray() << int(R::Dropped);
        QTest::newRow("by the person") << 11 << false << false << QByteArray() << int(R::None);
        // The crash has to be looked at before the code, or this row would be taken for the one
        // above and the person would be told nothing.
        QTest::newRow("crashed") << 11 << true << false << QByteArray() << int(R::Failed);
        QTest::newRow("transport failed")
            << 147 << false << false << QByteArray() << int(R::Unreachable);
        QTest::newRow("connection failed")
            << 131 << false << false << QByteArray() << int(R::Unreachable);
        QTest::newRow("wrong password")
            << 154 << false << false << QByteArray() << int(R::AuthenticationFailed);
        QTest::newRow("auth failure")
            << 132 << false << false << QByteArray() << int(R::AuthenticationFailed);
        QTest::newRow("certificate refused")
            << 143 << false << true << QByteArray() << int(R::CertificateRefused);
        QTest::newRow("TLS failed without a refusal")
            << 143 << false << false << QByteArray() << int(R::Failed);
        // Code 23 has two meanings, and the printed line decides between them. This line from the
        // command-line parser makes it OptionsRejected; the licence line in the next row, with the
        // same code, makes it Failed.
        QTest::newRow("unexpected keyword")
            << 23 << false << false
            << QByteArray("[ERROR][com.winpr.commandline] - Failed at index 2 [/g:x]: "
                          "Unexpected keyword")
            << int(R::OptionsRejected);
        QTest::newRow("licence code 23 is no option error")
            << 23 << false << false << QByteArray("[ERROR][com.freerdp.core.license] - x")
            << int(R::Failed);
        // Unlike 23, code 128 stands for rejected options by itself, with no line to back it.
        QTest::newRow("parse arguments")
            << 128 << false << false << QByteArray() << int(R::OptionsRejected);
        // Codes 2 and 12 are both a log-off, which has its own reason. The neighbouring codes 1, 3
        // and 5 give Dropped, so the small numbers cannot be treated as one range.
        QTest::newRow("logged off by a tool")
            << 2 << false << false << QByteArray() << int(R::LoggedOff);
        QTest::newRow("logged off inside the desktop")
            << 12 << false << false << QByteArray() << int(R::LoggedOff);
        QTest::newRow("idle time-out") << 3 << false << false << QByteArray() << int(R::Dropped);
        QTest::newRow("taken over") << 5 << false << false << QByteArray() << int(R::Dropped);
        // With no output, 145 counts as the person's own cancelling. The measured table below has
        // 145 together with a caught signal, and there the reason is Failed.
        QTest::newRow("cancelled") << 145 << false << false << QByteArray() << int(R::None);
    }

    // The endings as the real clients gave them (FreeRDP 2.11.7 and 3.10.3 on Debian 12) against
    // loopback listeners, with the lines they printed last.
    void measuredEndings_data()
    {
        // A row's name begins with the FreeRDP version that printed its lines, since the versions
        // word the same failure differently: "rdg_tls_connect:freerdp_set_last_error_ex" in 2,
        // "[rdg_tls_connect]:" in 3. A change to the matching has to hold for both forms.
        QTest::addColumn<int>("code");
        // Several lines joined by newlines, most with the time and process prefix in front of the
        // level. The last row has neither prefix nor closing newline, so neither may be relied on.
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("reason");
        using R = ClientExit::Reason;
        // Code 147 with nothing to show that a session existed means Unreachable. The same code
        // after "Network disconnect!" is expected to give Dropped further down.
        QTest::newRow("2: closed port")
            << 147
            << QByteArray("[23:47:16:129] [22785:22814] [ERROR][com.freerdp.core] - "
                          "transport_write:freerdp_set_last_error_ex "
                          "ERRCONNECT_CONNECT_TRANSPORT_FAILED [0x0002000D]\n"
                          "[23:47:16:141] [22785:22814] [ERROR][com.freerdp.core] - "
                          "freerdp_post_connect failed\n")
            << int(R::Unreachable);
        // The md4 line is logged as an error too but has nothing to do with the ending, so it must
        // not sway the verdict.
        QTest::newRow("3: closed port")
            << 147
            << QByteArray("[23:47:17:582] [23027:000059f3] [ERROR][com.winpr.crypto.hash] - "
                          "[winpr_Digest_Init_Internal]: Failed to initialize digest md4\n"
                          "[23:47:17:935] [23027:000059fb] [ERROR][com.freerdp.core] - "
                          "[transport_default_write]: ERRCONNECT_CONNECT_TRANSPORT_FAILED "
                          "[0x0002000D]\n"
                          "[23:47:17:935] [23027:000059fb] [ERROR][com.freerdp.core] - "
                          "[freerdp_connect]: freerdp_post_connect failed\n")
            << int(R::Unreachable);
        // The last line is an INFO line with an earlier time than the error, 516 against 519 ms.
        // Reading the final line alone would miss rdg_tls_connect, the one sign that the gateway
        // failed.
        QTest::newRow("2: gateway's port closed")
            << 143
            << QByteArray("[23:47:17:519] [22943:22946] [ERROR][com.freerdp.core] - "
                          "rdg_tls_connect:freerdp_set_last_error_ex "
                          "ERRCONNECT_TLS_CONNECT_FAILED [0x00020008]\n"
                          "[23:47:17:516] [22943:22946] [INFO][com.freerdp.crypto] - creating "
                          "directory [/root/.config/freerdp/certs]\n")
            << int(R::GatewayUnreachable);
        // The gateway is named in the middle line, while the last error, from nego_connect, does
        // not mention it. The fact has to be remembered when later errors replace the kept line.
        QTest::newRow("3: gateway's port closed")
            << 143
            << QByteArray("[23:47:34:887] [24928:00006165] [ERROR][com.freerdp.crypto] - "
                          "[freerdp_tls_handshake]: BIO_do_handshake failed\n"
                          "[23:47:34:887] [24928:00006165] [ERROR][com.freerdp.core] - "
                          "[rdg_tls_connect]: ERRCONNECT_TLS_CONNECT_FAILED [0x00020008]\n"
                          "[23:47:34:887] [24928:00006165] [ERROR][com.freerdp.core.nego] - "
                          "[nego_connect]: Failed to connect\n")
            << int(R::GatewayUnreachable);
        // Here the gateway shows in the component of the first line,
        // com.freerdp.core.gateway.http, and in nothing after it. Without that line the remaining
        // errors read like a failure of the desktop itself.
        QTest::newRow("2: gateway closes after its TLS")
            << 133
            << QByteArray("[23:49:47:249] [6304:6307] [ERROR][com.freerdp.core.gateway.http] - "
                          "http_response_recv: Retries exceeded\n"
                          "[23:49:47:249] [6304:6307] [ERROR][com.freerdp.core.nego] - Protocol "
                          "Security Negotiation Failure\n"
                          "[23:49:47:249] [6304:6307] [ERROR][com.freerdp.core] - "
                          "rdp_client_connect:freerdp_set_last_error_ex "
                          "ERRCONNECT_SECURITY_NEGO_CONNECT_FAILED [0x0002000C]\n"
                          "[23:49:47:249] [6304:6307] [ERROR][com.freerdp.core.connection] - "
                          "Error: protocol security negotiation or connection failure\n")
            << int(R::GatewayUnreachable);
        // Same code and same ERRCONNECT_TLS_CONNECT_FAILED as for the gateway's closed port. The
        // function, transport_connect_tls instead of rdg_tls_connect, is what moves the reason
        // from GatewayUnreachable to Unreachable.
        QTest::newRow("2: TLS closed by the desktop")
            << 143
            << QByteArray("[23:49:27:264] [4155:4156] [ERROR][com.freerdp.core] - "
                          "transport_connect_tls:freerdp_set_last_error_ex "
                          "ERRCONNECT_TLS_CONNECT_FAILED [0x00020008]\n")
            << int(R::Unreachable);
        // The handshake line is the same as in the gateway row of FreeRDP 3, so it says nothing
        // about which side failed.
        QTest::newRow("3: TLS alert from the desktop")
            << 143
            << QByteArray("[23:49:29:369] [4515:000011a6] [ERROR][com.freerdp.crypto] - "
                          "[freerdp_tls_handshake]: BIO_do_handshake failed\n"
                          "[23:49:29:369] [4515:000011a6] [ERROR][com.freerdp.core] - "
                          "[transport_default_connect_tls]: ERRCONNECT_TLS_CONNECT_FAILED "
                          "[0x00020008]\n")
            << int(R::Unreachable);
        // The refused flag is false for this whole table, so the refusal has to be read from
        // "certificate not trusted, aborting". It must win over the TLS error printed after it,
        // which by itself would give Unreachable.
        QTest::newRow("2: certificate denied")
            << 143
            << QByteArray("[23:49:28:064] [4284:4287] [ERROR][com.freerdp.crypto] - A valid "
                          "certificate for the wrong name should NOT be trusted!\n"
                          "[23:49:28:064] [4284:4287] [ERROR][com.freerdp.crypto] - certificate "
                          "not trusted, aborting.\n"
                          "[23:49:28:064] [4284:4287] [ERROR][com.freerdp.core] - "
                          "transport_connect_tls:freerdp_set_last_error_ex "
                          "ERRCONNECT_TLS_CONNECT_FAILED [0x00020008]\n")
            << int(R::CertificateRefused);
        QTest::newRow("3: certificate denied")
            << 143
            << QByteArray("[23:49:30:805] [4596:000011f7] [ERROR][com.freerdp.crypto] - "
                          "[freerdp_tls_handshake]: certificate not trusted, aborting.\n"
                          "[23:49:30:805] [4596:000011f7] [ERROR][com.freerdp.core] - "
                          "[transport_default_connect_tls]: ERRCONNECT_TLS_CONNECT_FAILED "
                          "[0x00020008]\n")
            << int(R::CertificateRefused);
        // Two facts meet here: the certificate was refused, and rdg_tls_connect names the gateway.
        // The refusal takes precedence, or the person would be told that a gateway which did
        // answer cannot be reached.
        QTest::newRow("2: gateway's certificate denied")
            << 143
            << QByteArray("[23:49:48:036] [6471:6474] [ERROR][com.freerdp.crypto] - certificate "
                          "not trusted, aborting.\n"
                          "[23:49:48:036] [6471:6474] [ERROR][com.freerdp.core] - "
                          "rdg_tls_connect:freerdp_set_last_error_ex "
                          "ERRCONNECT_TLS_CONNECT_FAILED [0x00020008]\n")
            << int(R::CertificateRefused);
        // Code 132 gives AuthenticationFailed even without output. The transport error printed
        // last is a consequence of the failed login and must not turn the reason into Unreachable.
        QTest::newRow("2: wrong password")
            << 132
            << QByteArray("[23:51:02:774] [21200:21202] [ERROR][com.freerdp.core.nla] - SPNEGO "
                          "failed with NTSTATUS: (nil) [0xC00700EA]\n"
                          "[23:51:02:774] [21200:21202] [ERROR][com.freerdp.core] - "
                          "nla_recv_pdu:freerdp_set_last_error_ex "
                          "ERRCONNECT_AUTHENTICATION_FAILED [0x00020009]\n"
                          "[23:51:02:774] [21200:21202] [ERROR][com.freerdp.core.transport] - "
                          "transport_check_fds: transport->ReceiveCallback() - -1\n")
            << int(R::AuthenticationFailed);
        QTest::newRow("3: wrong password")
            << 132
            << QByteArray("[23:51:01:188] [21132:0000528d] [ERROR][com.freerdp.core] - "
                          "[nla_recv_pdu]: ERRCONNECT_AUTHENTICATION_FAILED [0x00020009]\n"
                          "[23:51:01:188] [21132:0000528d] [ERROR][com.freerdp.core.transport] - "
                          "[transport_check_fds]: transport_check_fds: "
                          "transport->ReceiveCallback() - STATE_RUN_FAILED [-1]\n")
            << int(R::AuthenticationFailed);
        // The INFO lines go to the client's standard output, which it buffers: they come last.
        QTest::newRow("2: server gone after the connection")
            << 131
            << QByteArray("[23:51:31:126] [23185:23188] [ERROR][com.freerdp.core] - "
                          "transport_read_layer:freerdp_set_last_error_ex "
                          "ERRCONNECT_CONNECT_TRANSPORT_FAILED [0x0002000D]\n"
                          "[23:51:30:621] [23185:23188] [INFO][com.freerdp.gdi] - Local "
                          "framebuffer format  PIXEL_FORMAT_BGRX32\n"
                          "[23:51:31:126] [23185:23188] [INFO][com.freerdp.client.common] - "
                          "Network disconnect!\n")
            << int(R::Dropped);
        // Code 147 and the transport error are those of a closed port. "Network disconnect!" is
        // what shows that a session was lost, and it is an INFO line, so lines below level ERROR
        // have to be read as well.
        QTest::newRow("3: server gone after the connection")
            << 147
            << QByteArray("[23:51:34:272] [23503:00005bd2] [ERROR][com.freerdp.core] - "
                          "[transport_read_layer]: ERRCONNECT_CONNECT_TRANSPORT_FAILED "
                          "[0x0002000D]\n"
                          "[23:51:32:654] [23503:00005bd2] [INFO][com.freerdp.gdi] - "
                          "[gdi_init_ex]: Local framebuffer format  PIXEL_FORMAT_BGRX32\n"
                          "[23:51:34:272] [23503:00005bd2] [INFO][com.freerdp.client.common] - "
                          "[client_auto_reconnect_ex]: Network disconnect!\n")
            << int(R::Dropped);
        // The last retry ends in the same transport error as a port that was closed from the
        // start. The disconnect before it makes the ending Dropped, even though the error is the
        // more recent event by its time.
        QTest::newRow("2: retries used up")
            << 131
            << QByteArray("[23:52:20:462] [26227:26250] [ERROR][com.freerdp.core] - "
                          "transport_write:freerdp_set_last_error_ex "
                          "ERRCONNECT_CONNECT_TRANSPORT_FAILED [0x0002000D]\n"
                          "[23:52:19:933] [26227:26250] [INFO][com.freerdp.client.common] - "
                          "Network disconnect!\n"
                          "[23:52:19:933] [26227:26250] [INFO][com.freerdp.client.common] - "
                          "Attempting reconnect (1 of 2)\n"
                          "[23:52:20:450] [26227:26250] [INFO][com.freerdp.client.common] - "
                          "Attempting reconnect (2 of 2)\n")
            << int(R::Dropped);
        // The output need not hold each attempt: the line for the first retry is absent here. The
        // verdict can therefore rest on the disconnect, but not on counting retries.
        QTest::newRow("3: retries used up")
            << 147
            << QByteArray("[23:52:24:640] [26489:0000677c] [ERROR][com.freerdp.client.common] - "
                          "[client_common_retry_dialog]: [connection] retries exceeded. Your VM "
                          "failed to start. Try again later or contact your tech support for "
                          "help if this keeps happening.\n"
                          "[23:52:24:667] [26489:0000677c] [ERROR][com.freerdp.core] - "
                          "[transport_default_write]: ERRCONNECT_CONNECT_TRANSPORT_FAILED "
                          "[0x0002000D]\n"
                          "[23:52:23:112] [26489:0000677c] [INFO][com.freerdp.client.common] - "
                          "[client_auto_reconnect_ex]: Network disconnect!\n"
                          "[23:52:24:648] [26489:0000677c] [INFO][com.freerdp.client.common] - "
                          "[client_auto_reconnect_ex]: Attempting reconnect (2 of 2)\n")
            << int(R::Dropped);
        // xrdp 0.9.21 ending the session when its window manager script has ended.
        QTest::newRow("2: logged off at xrdp")
            << 12
            << QByteArray("[00:03:46:437] [5427:5430] [ERROR][com.freerdp.core] - "
                          "rdp_set_error_info:freerdp_set_last_error_ex ERRINFO_LOGOFF_BY_USER "
                          "[0x0001000C]\n"
                          "[00:03:46:437] [5427:5430] [INFO][com.freerdp.core] - "
                          "ERRINFO_LOGOFF_BY_USER (0x0000000C):The disconnection was initiated by "
                          "the user logging off their session on the server.\n")
            << int(R::LoggedOff);
        // Code 12 without output gives the same reason in exitReasons, so the text here confirms
        // the code and must not override it.
        QTest::newRow("3: logged off at xrdp")
            << 12
            << QByteArray("[00:03:50:051] [5929:0000172a] [ERROR][com.freerdp.core] - "
                          "[rdp_set_error_info]: ERRINFO_LOGOFF_BY_USER [0x0001000C]\n"
                          "[00:03:50:051] [5929:0000172a] [INFO][com.freerdp.core] - "
                          "[rdp_print_errinfo]: ERRINFO_LOGOFF_BY_USER (0x0000000C):The "
                          "disconnection was initiated by the user logging off their session on "
                          "the server.\n")
            << int(R::LoggedOff);
        // Lost, back after the first retry, and later closed by the person.
        QTest::newRow("3: reconnected, then closed")
            << 11
            << QByteArray("[00:01:45:412] [14948:00003a67] [INFO][com.freerdp.client.common] - "
                          "[client_auto_reconnect_ex]: Network disconnect!\n"
                          "[00:01:45:412] [14948:00003a67] [INFO][com.freerdp.client.common] - "
                          "[client_auto_reconnect_ex]: Attempting reconnect (1 of 5)\n"
                          "[00:01:45:457] [14948:00003a67] [INFO][com.freerdp.channels.drdynvc."
                          "client] - [dvcman_load_addin]: Loading Dynamic Virtual Channel "
                          "rdpgfx\n")
            << int(R::None);
        // Someone else's SIGTERM while connecting: FreeRDP 2 ends with 128+15, its backtrace
        // last; FreeRDP 3 cancels.
        QTest::newRow("2: terminated")
            << 143
            << QByteArray("[23:52:45:224] [28106:28106] [ERROR][com.freerdp.utils] - Caught "
                          "signal 'Terminated' [15]\n"
                          "[23:52:45:224] [28106:28106] [ERROR][com.freerdp.utils] - 10: "
                          "xfreerdp(_start+0x21) [0x55a55fd3b481]\n")
            << int(R::Failed);
        // Code 145 alone would pass as the person's cancelling and stay silent. The caught signal
        // shows that something else ended the client, so the reason becomes Failed, which has a
        // message.
        QTest::newRow("3: terminated")
            << 145
            << QByteArray("[23:52:46:234] [28339:00006eb3] [ERROR][com.freerdp.utils.signal] - "
                          "[term_handler]: Caught signal 'Terminated' [15]\n"
                          "[23:52:46:234] [28339:00006eb3] [ERROR][com.freerdp.core] - "
                          "[freerdp_abort_connect_context]: ERRCONNECT_CONNECT_CANCELLED "
                          "[0x0002000B]\n")
            << int(R::Failed);
        // FreeRDP 3.15 against a gateway with no listener, as last error alone.
        QTest::newRow("3.15: connect failed, no gateway line kept")
            << 143
            << QByteArray("[ERROR][com.freerdp.core.nego] - [nego_connect]: Failed to connect")
            << int(R::Unreachable);
    }
    // Puts each ending through both forms of reasonFor, the whole output and the collected Output,
    // and expects one answer. Both flags are false in both calls, so refusals and signals have to
    // be found in the text.
    void measuredEndings()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, output);
        QFETCH(int, reason);
        QCOMPARE(int(ClientExit::reasonFor(code, false, false, output)), reason);
        // Taken a line at a time as the session does, the same.
        ClientExit::Output said;
        // Splitting leaves an empty last piece where the output ends with a newline: "a\n" gives
        // "a" and "". take() therefore has to accept an empty line without losing what it has
        // kept.
        for (const QByteArray &line : output.split('\n'))
            said.take(line);
        QCOMPARE(int(ClientExit::reasonFor(code, false, false, said)), reason);
    }

    // Lines for Output::gatewayFailed, some true and some close to it. By these rows rdg, tsg and
    // rpc count as a component or at the start of a function's name, and a line at level INFO does
    // not count.
    void gatewayIsNamedByItsParts_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("gateway");
        QTest::newRow("rdg, FreeRDP 2")
            << QByteArray("[ERROR][com.freerdp.core] - rdg_tls_connect:freerdp_set_last_error_ex "
                          "ERRCONNECT_TLS_CONNECT_FAILED [0x00020008]")
            << true;
        QTest::newRow("rdg, FreeRDP 3")
            << QByteArray("[ERROR][com.freerdp.core] - [rdg_tls_connect]: "
                          "ERRCONNECT_TLS_CONNECT_FAILED [0x00020008]")
            << true;
        QTest::newRow("tsg component")
            << QByteArray("[ERROR][com.freerdp.core.gateway.tsg] - [tsg_connect]: x") << true;
        // The component is the general com.freerdp.core, so the function name has to be enough,
        // here without the square brackets FreeRDP 3 puts around it.
        QTest::newRow("rpc function")
            << QByteArray("[ERROR][com.freerdp.core] - rpc_connect: failed") << true;
        // Carries the same error constant as the two rdg rows. The constant says that TLS failed,
        // not with whom.
        QTest::newRow("the desktop's TLS")
            << QByteArray("[ERROR][com.freerdp.core] - [transport_default_connect_tls]: "
                          "ERRCONNECT_TLS_CONNECT_FAILED [0x00020008]")
            << false;
        // RPC occurs here inside a constant, in capitals and after an underscore. A search that
        // ignored case, or the place in the word, would blame the gateway for a disconnection.
        QTest::newRow("an error info code in capitals")
            << QByteArray("[ERROR][com.freerdp.core] - ERRINFO_RPC_INITIATED_DISCONNECT") << false;
        // The text "rdg_" is in this line too, but in the middle of a longer name. A part counts
        // where a name begins, not wherever its letters turn up.
        QTest::newRow("a word ending in the part")
            << QByteArray("[ERROR][com.freerdp.core] - [nego_transport_rdg_x]: y") << false;
        // Component and function both name the gateway, so the level is all that keeps this line
        // from counting.
        QTest::newRow("at level INFO")
            << QByteArray("[INFO][com.freerdp.core.gateway.rdg] - [rdg_connect]: z") << false;
    }
    void gatewayIsNamedByItsParts()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, gateway);
        ClientExit::Output said;
        // The prefix stands in front as in real output, so a pattern tied to the start of the line
        // would not match.
        said.take("[00:00:00:000] [1:1] " + line);
        QCOMPARE(said.gatewayFailed(), gateway);
    }

    // What a client prints has no limit, so what is kept of it must have one. Eight lines of more
    // than a mebibyte go in, and each of the two kept lines may hold kLineBytes.
    void outputStaysBounded()
    {
        ClientExit::Output said;
        // The connect error stands behind 1,048,576 filler bytes. If a line were cut to its
        // beginning before being searched, the constant would be lost and lastConnectError would
        // stay empty.
        const QByteArray huge = "[ERROR][com.freerdp.core] - " + QByteArray(1 << 20, 'x') +
                                " ERRCONNECT_CONNECT_TRANSPORT_FAILED";
        for (int i = 0; i < 8; ++i)
            said.take(huge);
        // Equal, not just smaller: an overlong line fills the limit exactly, so neither an empty
        // result nor an uncut one passes.
        QCOMPARE(said.lastError().size(), ClientExit::Output::kLineBytes);
        QCOMPARE(said.lastConnectError().size(), ClientExit::Output::kLineBytes);
        // A later line replaces the kept one, and the facts seen stay.
        said.take("[INFO][com.freerdp.client.common] - Network disconnect!");
        // A short line after a long one shows that the kept text is replaced as a whole, with
        // nothing left of the longer one behind it.
        said.take("[ERROR][com.freerdp.core] - short");
        QCOMPARE(said.lastError(), QByteArray("[ERROR][com.freerdp.core] - short"));
        // The disconnect came one line before the last error and is still known. connectionLost()
        // tells of the output so far, not of the latest line.
        QVERIFY(said.connectionLost());
    }

    // The person learns the reason from the text alone, so two reasons must not share one. If two
    // did, the set would hold 7 texts for 8 reasons and the comparison would fail.
    void everyEndingHasItsOwnMessage()
    {
        using R = ClientExit::Reason;
        // Written out by hand, so a reason added to the enum has to be added here as well or its
        // text goes unchecked.
        const R reasons[] = {R::Unreachable,
                             R::GatewayUnreachable,
                             R::AuthenticationFailed,
                             R::CertificateRefused,
                             R::OptionsRejected,
                             R::Dropped,
                             R::LoggedOff,
                             R::Failed};
        QSet<QString> seen;
        for (R r : reasons) {
            const QString text = ClientExit::message(r);
            QVERIFY(!text.isEmpty());
            seen.insert(text);
        }
        QCOMPARE(seen.size(), int(std::size(reasons)));
        // None stands for an ending that needs no explaining, and its empty text is how a caller
        // can tell that there is nothing to show.
        QVERIFY(ClientExit::message(R::None).isEmpty());
    }
    // Hands the row's single line to reasonFor as the whole output, together with the two flags
    // that the measured endings leave false.
    void exitReasons()
    {
        QFETCH(int, code);
        QFETCH(bool, crashed);
        QFETCH(bool, refused);
        QFETCH(QByteArray, line);
        QFETCH(int, reason);
        QCOMPARE(int(ClientExit::reasonFor(code, crashed, refused, line)), reason);
    }
};

// The class has Q_OBJECT and is defined in a .cpp, so its moc output has to be included below it;
// otherwise the meta-object would be missing when linking.
QTEST_MAIN(TestClientExit)
#include "tst_clientexit.moc"
