/*
 * Receives a host's session settings as key and value texts, gathers them in one record, and turns
 * two of the keys into signals instead. Readers get a copy of that record, so a key that arrives
 * later does not change what they hold. Reports travel the other way, as a signal that leaves the
 * record alone.
 */
#include "webviewcontroller.h"

#include <QDebug>

WebViewController *WebViewController::instance()
{
    // Created on first use and kept until the process ends.
    static WebViewController *controller = new WebViewController;
    return controller;
}

int WebViewController::parseEntityId(const QString &value)
{
    bool ok = false;
    // One stray letter or an overflow fails the whole text: "42" gives 42, while "42a" and
    // "3000000000" give 0.
    const int id = value.toInt(&ok, 10);
    return ok ? id : 0;
}

void WebViewController::doReportControlCmdFromServer(QString key, QString value)
{
    ControlData &d = m_data;
    // Keys match exactly, case included, and an unknown key changes nothing. load_source and
    // move_window store nothing, so settings their listeners read from the record must arrive
    // before them.
    if (key == QLatin1String("con_entity_id"))
        d.conEntityId = parseEntityId(value);
    else if (key == QLatin1String("con_entity_type_name"))
        d.conEntityTypeName = value;
    else if (key == QLatin1String("username"))
        d.username = value;
    else if (key == QLatin1String("password"))
        d.password = value;
    else if (key == QLatin1String("domain"))
        d.domain = value;
    else if (key == QLatin1String("server_address")) {
        d.serverAddress = value;
        qDebug() << "serverAddress = " << value;
    } else if (key == QLatin1String("remember_me"))
        d.rememberMe = parseFlag(value);
    else if (key == QLatin1String("display_mode"))
        d.displayMode = value;
    else if (key == QLatin1String("language_mark_for_browser"))
        d.languageMarkForBrowser = value;
    else if (key == QLatin1String("top_tip_text"))
        d.topTipText = value;
    else if (key == QLatin1String("load_source"))
        emit loadSource();
    else if (key == QLatin1String("move_window"))
        emit cmdMoveWindow(value);
    else if (key == QLatin1String("top_tip_style"))
        d.topTipStyle = value;
    else if (key == QLatin1String("use_js_load"))
        d.useJsLoad = parseFlag(value);
    else if (key == QLatin1String("serial_id"))
        d.serialId = value;
    else if (key == QLatin1String("isUseSGW"))
        d.isUseSGW = parseFlag(value);
}

void WebViewController::reportToHost(const QString &key, const QString &value)
{
    qDebug() << "WebViewController::reportToHost ...";
    emit report(key, value);
}

void WebViewController::updateOvirtCredentials(const QString &username, const QString &password,
                                               const QString &domain, bool rememberMe)
{
    // The entity type must already be in the record, spelled exactly so; otherwise all four values
    // are dropped and the record stays as it was.
    if (m_data.conEntityTypeName != QLatin1String("ovirt"))
        return;
    m_data.username = username;
    m_data.password = password;
    m_data.domain = domain;
    m_data.rememberMe = rememberMe;
}
