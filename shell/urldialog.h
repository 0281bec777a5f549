/*
 * Edits the stored server address: the constructor loads it into serverAddress and the field,
 * onOK() copies the field back and saves it, and rejecting the dialog leaves both as they were.
 */
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

class UrlDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UrlDialog(QWidget *parent = nullptr);

    void retranslate();

    QString serverAddress;

    void setVisible(bool visible) override;

private slots:
    void onOK();
    void onLineEditChange();

private:
    struct Form
    {
        QDialogButtonBox *buttonBox = nullptr;
        QLabel *label = nullptr;
        QLineEdit *lineEdit = nullptr;
        QLabel *label_2 = nullptr;
    } form;

    void setupForm();
    void applyTexts();
    void fitAddressLabel();
};
