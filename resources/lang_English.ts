<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MainWindow</name>
    <message>
        <source>由管理员设置，不能更改</source>
        <translation>Set by your administrator; it cannot be changed here</translation>
    </message>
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
        <source>由管理员设置，不能更改</source>
        <translation>Set by your administrator; it cannot be changed here</translation>
    </message>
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
<context>
    <name>ClientExit</name>
    <message>
        <source>无法连接远程桌面服务器，请稍后再试或联系管理员。</source>
        <translation>The remote desktop server cannot be reached. Please try again later or contact your administrator.</translation>
    </message>
    <message>
        <source>远程桌面登录失败：用户名或密码不正确。</source>
        <translation>Logging on to the remote desktop failed: the user name or password is wrong.</translation>
    </message>
    <message>
        <source>未信任服务器证书，远程桌面未打开。</source>
        <translation>The server certificate was not trusted, so the remote desktop was not opened.</translation>
    </message>
    <message>
        <source>远程桌面客户端不接受本次连接的设置，请联系管理员。</source>
        <translation>The remote desktop client does not accept the settings of this connection. Please contact your administrator.</translation>
    </message>
    <message>
        <source>远程桌面客户端异常退出。</source>
        <translation>The remote desktop client ended with an error.</translation>
    </message>
    <message>
        <source>无法连接远程桌面网关，请稍后再试或联系管理员。</source>
        <translation>The remote desktop gateway cannot be reached. Please try again later or contact your administrator.</translation>
    </message>
    <message>
        <source>远程桌面结束了本次会话，连接已断开。</source>
        <translation>The remote desktop ended the session: the connection was lost.</translation>
    </message>
    <message>
        <source>您已从远程桌面注销。</source>
        <translation>You have been logged off the remote desktop.</translation>
    </message>
    <message>
        <source>设置的远程桌面客户端 %1 不是 FreeRDP 客户端，未启动。请联系管理员。</source>
        <translation>The remote desktop client set up, %1, is not a FreeRDP client and was not started. Please ask your administrator.</translation>
    </message>
    <message>
        <source>未找到远程桌面客户端 FreeRDP，请联系管理员安装。</source>
        <translation>The remote desktop client FreeRDP is not installed. Please ask your administrator to install it.</translation>
    </message>
    <message>
        <source>远程桌面</source>
        <translation>Remote desktop</translation>
    </message>
</context>
<context>
    <name>downloadpolicy</name>
    <message>
        <source>远程桌面的连接文件未能完整下载，请重新打开桌面。</source>
        <translation>The remote desktop&apos;s connection file was not downloaded completely. Please open the desktop again.</translation>
    </message>
    <message>
        <source>门户提供的文件不是远程桌面连接文件，请联系管理员。</source>
        <translation>The file the portal handed out is not a remote desktop connection file. Please contact your administrator.</translation>
    </message>
    <message>
        <source>远程桌面的连接文件无处保存，请联系管理员。</source>
        <translation>There is no private place to save the remote desktop&apos;s connection file in. Please contact your administrator.</translation>
    </message>
    <message>
        <source>门户中的远程桌面连接文件来自 %1，不是门户自己的地址，因此未被打开。如果该地址可信，管理员可以在系统设置 portalorigins 中允许它。</source>
        <translation>A remote desktop connection file in the portal comes from %1, which is not the portal&apos;s own address, so it was not opened. If that address can be trusted, an administrator can allow it in the system setting portalorigins.</translation>
    </message>
    <message>
        <source>门户页面中另一个来源的内容请求了远程桌面连接文件（%1），因此未被打开。如果该来源可信，管理员可以在系统设置 portalorigins 中允许它。</source>
        <translation>Content of another origin in the portal page asked for a remote desktop connection file (%1), so it was not opened. If that origin can be trusted, an administrator can allow it in the system setting portalorigins.</translation>
    </message>
    <message>
        <source>短时间内门户请求打开的远程桌面过多，其余的未被打开。请稍后再试。</source>
        <translation>The portal asked to open more remote desktops than it can in a short while; the others were not opened. Please try again in a minute.</translation>
    </message>
</context>
<context>
    <name>ClientPrompter</name>
    <message>
        <source>远程桌面证书</source>
        <translation>Remote desktop certificate</translation>
    </message>
    <message>
        <source>始终信任</source>
        <translation>Trust always</translation>
    </message>
    <message>
        <source>仅本次</source>
        <translation>Trust for this session</translation>
    </message>
    <message>
        <source>拒绝</source>
        <translation>Refuse</translation>
    </message>
    <message>
        <source>服务器：</source>
        <translation>Server:</translation>
    </message>
    <message>
        <source>通用名称：</source>
        <translation>Common name:</translation>
    </message>
    <message>
        <source>主题：</source>
        <translation>Subject:</translation>
    </message>
    <message>
        <source>颁发者：</source>
        <translation>Issuer:</translation>
    </message>
    <message>
        <source>指纹：</source>
        <translation>Fingerprint:</translation>
    </message>
    <message>
        <source>以前的指纹：</source>
        <translation>Previous fingerprint:</translation>
    </message>
    <message>
        <source>远程桌面</source>
        <translation>Remote desktop</translation>
    </message>
    <message>
        <source>密码：</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>域：</source>
        <translation>Domain:</translation>
    </message>
    <message>
        <source>用户名：</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>有效期自：</source>
        <translation>Valid from:</translation>
    </message>
    <message>
        <source>有效期至：</source>
        <translation>Valid to:</translation>
    </message>
    <message>
        <source>有效期：远程桌面客户端未提供</source>
        <translation>Validity: not given by the remote desktop client</translation>
    </message>
    <message>
        <source>证书上的名称与服务器地址 %1 不符。</source>
        <translation>The name on the certificate does not match the server&apos;s address %1.</translation>
    </message>
    <message>
        <source>证书上的名称 %1 与服务器地址 %2 不符。</source>
        <translation>The name on the certificate, %1, does not match the server&apos;s address %2.</translation>
    </message>
    <message>
        <source>证书已于 %1 过期。</source>
        <translation>The certificate expired on %1.</translation>
    </message>
    <message>
        <source>证书要到 %1 才生效。</source>
        <translation>The certificate is not valid until %1.</translation>
    </message>
    <message>
        <source>网关 %1</source>
        <translation>the gateway %1</translation>
    </message>
    <message>
        <source>桌面 %1</source>
        <translation>the desktop %1</translation>
    </message>
    <message>
        <source>警告：%1 的证书与上次连接时不同！可能有人在冒充它。除非管理员确认证书已更换，否则请拒绝。</source>
        <translation>Warning: the certificate of %1 is not the one it had last time! Someone may be posing as it. Refuse unless your administrator has confirmed that the certificate was replaced.</translation>
    </message>
    <message>
        <source>%1 的证书无法验证。是否信任？</source>
        <translation>The certificate of %1 cannot be verified. Trust it?</translation>
    </message>
    <message>
        <source>登录到网关</source>
        <translation>Sign in to the gateway</translation>
    </message>
    <message>
        <source>登录到网关 %1</source>
        <translation>Sign in to the gateway %1</translation>
    </message>
    <message>
        <source>登录到远程桌面</source>
        <translation>Sign in to the remote desktop</translation>
    </message>
    <message>
        <source>登录到桌面 %1</source>
        <translation>Sign in to the desktop %1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>智能卡 PIN：</source>
        <translation>Smart card PIN:</translation>
    </message>
</context>
</TS>
