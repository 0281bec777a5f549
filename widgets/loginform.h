#pragma once

#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

// Field width of the login form for a primary screen `screenWidth` pixels wide.
int loginFieldWidth(int screenWidth);

// The login form's controls. Their texts are the window's to set: they are translated in its
// context.
struct LoginFormControls
{
    QLineEdit *user = nullptr;
    QLineEdit *password = nullptr;
    QCheckBox *autoLogin = nullptr;
    QCheckBox *remember = nullptr;
    QPushButton *login = nullptr;
    QPushButton *config = nullptr;
    QComboBox *language = nullptr;
};

// The controls without texts, named, the fields `fieldWidth` wide and taking at most 20
// characters, the language selector with its two untranslated items.
LoginFormControls makeLoginControls(int fieldWidth);

// Lays the controls out on `page`: the settings button and the language selector at the top right,
// 20 pixels in from the edge, the fields with their check boxes and the login button centred below.
// Tab goes from what a person fills in first, to the button that acts on it, to the options.
void layOutLoginForm(QWidget *page, const LoginFormControls &controls);

// A control an administrator locked says who set it and stays as readable as an open one.
void markLocked(QWidget *control, bool locked, const QString &tip);
