#include "loginform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int loginFieldWidth(int screenWidth)
{
    return int(screenWidth / 1920.0 * 200.0);
}

LoginFormControls makeLoginControls(int fieldWidth)
{
    LoginFormControls c;
    c.user = new QLineEdit;
    c.user->setMaxLength(20);
    c.user->setFixedWidth(fieldWidth);
    c.password = new QLineEdit;
    c.password->setEchoMode(QLineEdit::Password);
    c.password->setMaxLength(20);
    c.password->setFixedWidth(fieldWidth);
    c.autoLogin = new QCheckBox;
    c.remember = new QCheckBox;
    c.login = new QPushButton;
    c.config = new QPushButton;
    c.language = new QComboBox;
    c.language->addItem(QStringLiteral("中文"));
    c.language->addItem(QStringLiteral("English"));

    // Names for style sheets and for whoever inspects the form.
    c.user->setObjectName(QStringLiteral("userEdit"));
    c.password->setObjectName(QStringLiteral("passwordEdit"));
    c.autoLogin->setObjectName(QStringLiteral("autoLoginCheck"));
    c.remember->setObjectName(QStringLiteral("rememberCheck"));
    c.login->setObjectName(QStringLiteral("loginButton"));
    c.config->setObjectName(QStringLiteral("configButton"));
    c.language->setObjectName(QStringLiteral("languageCombo"));
    return c;
}

void layOutLoginForm(QWidget *page, const LoginFormControls &c)
{
    auto *topRow = new QHBoxLayout;
    topRow->addStretch(0);
    topRow->addWidget(c.config);
    topRow->addWidget(c.language);
    topRow->addSpacerItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    // One grid for both rows, so that the two fields and the two check boxes line up whatever
    // the texts' widths in either language.
    auto *fields = new QGridLayout;
    fields->setColumnStretch(0, 1);
    fields->setColumnStretch(3, 1);
    fields->addWidget(c.user, 0, 1);
    fields->addWidget(c.autoLogin, 0, 2);
    fields->addWidget(c.password, 1, 1);
    fields->addWidget(c.remember, 1, 2);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(0);
    buttonRow->addWidget(c.login);
    buttonRow->addStretch(0);
    auto *form = new QVBoxLayout;
    form->addLayout(fields);
    form->addLayout(buttonRow);
    auto *column = new QVBoxLayout;
    column->addLayout(topRow);
    column->addStretch(0);
    column->addLayout(form);
    column->addStretch(0);
    page->setLayout(column);

    QWidget::setTabOrder(c.user, c.password);
    QWidget::setTabOrder(c.password, c.login);
    QWidget::setTabOrder(c.login, c.autoLogin);
    QWidget::setTabOrder(c.autoLogin, c.remember);
    QWidget::setTabOrder(c.remember, c.config);
    QWidget::setTabOrder(c.config, c.language);
}

void markLocked(QWidget *control, bool locked, const QString &tip)
{
    control->setToolTip(locked ? tip : QString());
    // A line edit stays enabled (read-only) and keeps its colours; grey on the picture behind the
    // form is all but invisible.
    if (!locked || qobject_cast<QLineEdit *>(control))
        return;
    QPalette readable = control->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        readable.setColor(QPalette::Disabled, role, readable.color(QPalette::Active, role));
    control->setPalette(readable);
}
