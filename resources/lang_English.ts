<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MainWindow</name>
    <message>
        <source>用户名：</source>
        <translation>Username</translation>
    </message>
    <message>
        <source>密　码：</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>自动登录</source>
        <translation>Automatic logon</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>Record password</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Config</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>服务器地址不能为空</source>
        <translation>Server address can&apos;t be empty</translation>
    </message>
    <message>
        <source>请检查服务器地址</source>
        <translation>Please check server address</translation>
    </message>
    <message>
        <source>本程序以 root 身份运行，网页引擎在此情况下无法启用沙盒，因此无法打开门户。

请以普通用户身份运行本程序。若管理员确需以 root 运行，请在启动前设置环境变量 QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox。</source>
        <translation>The client runs as root, where the web engine cannot use its sandbox, so the portal cannot be opened.

Run the client as an ordinary user. An administrator who must run it as root sets the environment variable QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox before starting it.</translation>
    </message>
</context>
<context>
    <name>UrlDialog</name>
    <message>
        <source>设置服务器地址</source>
        <translation>Config server address</translation>
    </message>
    <message>
        <source>服务器地址</source>
        <translation>Server address</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
