#include "windowmove.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

MoveDesktop desktopOf(const QWidget *window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return {screen ? screen->virtualSize() : window->size(), int(QGuiApplication::screens().size()),
            compositorPlacesWindows(QGuiApplication::platformName())};
}

void applyMoveSteps(QWidget *window, const QVector<MoveStep> &steps,
                    const std::function<void()> &createHandle)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const MoveStep &step : steps) {
        switch (step.kind) {
        case MoveStep::SetGeometry:
            window->setGeometry(step.geometry);
            break;
        case MoveStep::SetFramelessDialog:
            window->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
            break;
        case MoveStep::Show:
            window->show();
            break;
        case MoveStep::Hide:
            window->hide();
            break;
        case MoveStep::ShowFullScreen:
            if (QScreen *target = screens.value(step.screen)) {
                // A shown surface stays on its output: it is asked for another one hidden.
                if (window->isVisible() && window->windowHandle() &&
                    window->windowHandle()->screen() != target)
                    window->hide();
                if (!window->windowHandle())
                    createHandle();
                window->windowHandle()->setScreen(target);
            }
            window->showFullScreen();
            break;
        }
    }
}
