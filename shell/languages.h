#pragma once

#include "qtdialogtranslator.h"

#include <QTranslator>

// The client's two languages: its own catalogues for both, and in Chinese Qt's own texts of
// dialogs and their buttons as well (English needs none).
class Languages
{
public:
    static constexpr int kChinese = 0;
    static constexpr int kEnglish = 1;

    // Loads the catalogues and installs none. A translator goes out of the application with
    // its object.
    Languages();

    // Puts the language of the selector's `index` in place of the other one: English for 1,
    // Chinese for anything else.
    void install(int index);
    // The index as stored under "language": "1" for English, "0" for all else.
    static QString storedValue(int index);

private:
    QTranslator m_chinese;
    QTranslator m_english;
    QtDialogTranslator m_qtChinese;
};
