/*
 * Declares the wheel widget and the spoke geometry that it shares with its tests. The geometry is
 * a plain value computed from the side alone, so it can be checked without painting. The widget
 * keeps its settings apart from its running state, so delay, colour and visibility can be set
 * before or during a run.
 */
#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

// Geometry of one spoke for a wheel whose shorter side is `side` pixels.
struct SpokeGeometry
{
    int outerRadius;
    int innerRadius;
    int length;
    int width;
    int cornerRadius;
    // The spoke points up from the origin, ready to be rotated. The cast truncates towards zero,
    // so width 3 starts at -1 and width 1 at 0.
    QRect rect() const { return QRect(int(-width * 0.5), -outerRadius, width, length); }
};
SpokeGeometry spokeGeometry(int side);

// A wheel of twelve fading spokes that turns while something is busy.
class QProgressIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int delay READ animationDelay WRITE setAnimationDelay DESIGNABLE true STORED true)
    Q_PROPERTY(bool displayedWhenStopped READ isDisplayedWhenStopped WRITE setDisplayedWhenStopped
                   DESIGNABLE true STORED true)
    Q_PROPERTY(QColor color READ color WRITE setColor DESIGNABLE true STORED true)

public:
    explicit QProgressIndicator(QWidget *parent = nullptr);

    int animationDelay() const { return m_delay; }
    bool isDisplayedWhenStopped() const { return m_displayedWhenStopped; }
    const QColor &color() const { return m_color; }
    int angle() const { return m_angle; }
    bool isAnimated() const { return m_timerId != -1; }

    QSize sizeHint() const override;
    int heightForWidth(int w) const override;

public slots:
    void startAnimation();
    void stopAnimation();
    void setAnimationDelay(int delay);
    void setDisplayedWhenStopped(bool state);
    void setColor(QColor color);

protected:
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // In degrees, a multiple of 30 from 0 to 330.
    int m_angle = 0;
    // -1 means stopped; any other value is the one live timer.
    int m_timerId = -1;
    int m_delay = 40;
    bool m_displayedWhenStopped = false;
    QColor m_color = Qt::black;
};
