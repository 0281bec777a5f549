/*
 * Turns timer ticks into a rotating wheel: starting sets the angle to zero and runs a timer, each
 * tick moves the angle on and requests a repaint, and painting derives all spokes from that angle
 * and the current size. The timer id doubles as the running state, which painting consults before
 * it draws.
 */
#include "qprogressindicator.h"

#include <QPainter>

SpokeGeometry spokeGeometry(int side)
{
    SpokeGeometry g{};
    const double half = (side - 1) * 0.5;
    g.outerRadius = int(half);
    g.innerRadius = int(half * 0.38);
    g.length = g.outerRadius - g.innerRadius;
    // Truncation makes the width 0 for lengths below 3, as at side 8.
    g.width = side > 32 ? int(g.length * 0.23) : int(g.length * 0.35);
    g.cornerRadius = g.width / 2;
    return g;
}

QProgressIndicator::QProgressIndicator(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

QSize QProgressIndicator::sizeHint() const
{
    return QSize(20, 20);
}

int QProgressIndicator::heightForWidth(int w) const
{
    return w;
}

void QProgressIndicator::startAnimation()
{
    m_angle = 0;
    if (m_timerId == -1)
        m_timerId = startTimer(m_delay, Qt::CoarseTimer);
}

void QProgressIndicator::stopAnimation()
{
    if (m_timerId != -1)
        killTimer(m_timerId);
    // Must be reset after the kill, since isAnimated() and the next start go by this value.
    m_timerId = -1;
    update();
}

void QProgressIndicator::setAnimationDelay(int delay)
{
    // A running timer is replaced to take the new interval and the angle is kept; a stopped one
    // stays stopped.
    const bool running = m_timerId != -1;
    if (running)
        killTimer(m_timerId);
    m_delay = delay;
    if (running)
        m_timerId = startTimer(m_delay, Qt::CoarseTimer);
}

void QProgressIndicator::setDisplayedWhenStopped(bool state)
{
    m_displayedWhenStopped = state;
    update();
}

void QProgressIndicator::setColor(QColor color)
{
    m_color = color;
    update();
}

void QProgressIndicator::timerEvent(QTimerEvent *)
{
    m_angle = (m_angle + 30) % 360;
    update();
}

void QProgressIndicator::paintEvent(QPaintEvent *)
{
    if (!m_displayedWhenStopped && !isAnimated())
        return;
    const int side = qMin(width(), height());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SpokeGeometry g = spokeGeometry(side);
    const QRect spoke = g.rect();
    for (int i = 0; i < 12; ++i) {
        QColor c = m_color;
        // Replaces any alpha set in the colour: spoke 0 is opaque, spoke 11 has 1/12.
        c.setAlphaF(1.0f - (i / 12.0f));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.save();
        // Moving the origin first makes the rotation turn about the centre; restore() stops the
        // transforms from adding up over the spokes.
        p.translate(rect().center());
        p.rotate(m_angle - i * 30.0);
        p.drawRoundedRect(spoke, g.cornerRadius, g.cornerRadius, Qt::AbsoluteSize);
        p.restore();
    }
}
