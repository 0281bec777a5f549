#pragma once

#include <QTranslator>

// Qt's own catalogue, for what a person sees of Qt's widgets alone: standard buttons, message
// boxes, input dialogs, the edit menu. Qt's other texts, its network errors among them, stay as
// they are, so that the log reads the same in either language.
class QtDialogTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        static const char *const shown[] = {
            "QPlatformTheme", "QDialogButtonBox",   "QMessageBox",      "QInputDialog",
            "QLineEdit",      "QWidgetTextControl", "QAbstractSpinBox", "QShortcut"};
        for (const char *c : shown)
            if (qstrcmp(context, c) == 0)
                return QTranslator::translate(context, sourceText, disambiguation, n);
        return QString();
    }
};
