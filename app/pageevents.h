#pragma once

#include <QObject>
#include <QRect>

// Notifications that the page's own scripts send over the web channel: a fresh script
// environment, and the area that changed in the document.
class PageEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void documentCreated();
    void contentChanged(QRect area);

public slots:
    void ready() { emit documentCreated(); }
    void changed(int x, int y, int width, int height)
    {
        emit contentChanged(QRect(x, y, qMax(0, width), qMax(0, height)));
    }
};
