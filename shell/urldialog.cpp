#include "urldialog.h"

#include "settings.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>

UrlDialog::UrlDialog(QWidget *parent) : QDialog(parent)
{
    setupForm();
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("设置服务器地址"));
    serverAddress = readClientConfig(QStringLiteral("serviceIP"));
    if (!serverAddress.isEmpty())
        form.lineEdit->setText(serverAddress);
    // An address the administrator locked is shown but cannot be changed.
    form.lineEdit->setReadOnly(isClientConfigLocked(QStringLiteral("serviceIP")));
    connect(form.lineEdit, SIGNAL(textChanged(const QString &)), this, SLOT(onLineEditChange()));
    // accept() is connected first, so OK closes the dialog before the address is stored.
    connect(form.buttonBox, SIGNAL(accepted()), this, SLOT(onOK()));
}

void UrlDialog::setupForm()
{
    setObjectName(QStringLiteral("UrlDialog"));
    resize(424, 117);
    form.buttonBox = new QDialogButtonBox(this);
    form.buttonBox->setObjectName(QStringLiteral("buttonBox"));
    form.buttonBox->setGeometry(QRect(60, 80, 341, 32));
    form.buttonBox->setOrientation(Qt::Horizontal);
    form.buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form.label = new QLabel(this);
    form.label->setObjectName(QStringLiteral("label"));
    form.label->setGeometry(QRect(10, 20, 91, 16));
    form.lineEdit = new QLineEdit(this);
    form.lineEdit->setObjectName(QStringLiteral("lineEdit"));
    form.lineEdit->setGeometry(QRect(110, 20, 291, 21));
    form.label_2 = new QLabel(this);
    form.label_2->setObjectName(QStringLiteral("label_2"));
    form.label_2->setGeometry(QRect(10, 90, 121, 16));
    applyTexts();
    connect(form.buttonBox, SIGNAL(accepted()), this, SLOT(accept()));
    connect(form.buttonBox, SIGNAL(rejected()), this, SLOT(reject()));
}

void UrlDialog::applyTexts()
{
    setWindowTitle(tr("设置服务器地址"));
    form.label->setText(tr("服务器地址"));
    form.label_2->setText(tr("Builder"));
}

void UrlDialog::retranslate()
{
    applyTexts();
    form.label_2->setText(QStringLiteral("Builder:%1").arg(readPublishDate()));
}

void UrlDialog::onOK()
{
    serverAddress = form.lineEdit->text();
    writeClientConfig(QStringLiteral("serviceIP"), serverAddress);
}

void UrlDialog::onLineEditChange() {}
