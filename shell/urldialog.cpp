#include "urldialog.h"

#include "settings.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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
    // Typing goes into the address, not onto the OK button.
    form.lineEdit->setFocus();
}

void UrlDialog::setupForm()
{
    setObjectName(QStringLiteral("UrlDialog"));
    resize(424, 117);
    form.buttonBox = new QDialogButtonBox(this);
    form.buttonBox->setObjectName(QStringLiteral("buttonBox"));
    form.buttonBox->setGeometry(QRect(60, 80, 341, 32));
    form.buttonBox->setOrientation(Qt::Horizontal);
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

void UrlDialog::setVisible(bool visible)
{
    // The standard buttons take a while to make and most starts never open the dialog; they are
    // made before its first show, so the default button and the keys work as ever.
    if (visible && !form.buttonBox->button(QDialogButtonBox::Ok))
        form.buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QDialog::setVisible(visible);
}

void UrlDialog::applyTexts()
{
    setWindowTitle(tr("设置服务器地址"));
    form.label->setText(tr("服务器地址"));
    form.lineEdit->setToolTip(form.lineEdit->isReadOnly() ? tr("由管理员设置，不能更改")
                                                          : QString());
    form.label_2->setText(tr("Builder"));
    fitAddressLabel();
}

void UrlDialog::fitAddressLabel()
{
    // The label shows its whole text in every language; the field gives way, its right edge kept.
    const QRect label = form.label->geometry();
    const int width = qMax(91, form.label->sizeHint().width());
    form.label->setGeometry(label.x(), label.y(), width, label.height());
    const int fieldLeft = qMax(110, label.x() + width + 9);
    const QRect field = form.lineEdit->geometry();
    form.lineEdit->setGeometry(fieldLeft, field.y(), field.right() + 1 - fieldLeft, field.height());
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
