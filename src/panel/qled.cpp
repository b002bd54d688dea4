/*
 * Draws a lamp whose look depends on the button's checked state and on four stored colours, a
 * light and a dark one for each state. The presets only store colours through setColors, and
 * paintEvent picks the pair when it runs. The constructor picks green, so a first paint has
 * colours.
 */
#include "panel/qled.h"

#include <QPainter>
#include <QRadialGradient>

QLed::QLed(QWidget *parent)
    : QAbstractButton(parent)
{
    setMinimumSize(24, 24);
    setCheckable(true);
    setGreen();
}

QLed::~QLed() = default;

void QLed::setColors(const QColor &on1, const QColor &on2, const QColor &off1, const QColor &off2)
{
    m_onColor1 = on1;
    m_onColor2 = on2;
    m_offColor1 = off1;
    m_offColor2 = off2;
}

void QLed::setRed()
{
    setColors(QColor(255, 0, 0), QColor(192, 0, 0), QColor(28, 0, 0), QColor(128, 0, 0));
}

void QLed::setRedGreen()
{
    // Unlike the other presets, the unchecked pair is bright too: the lamp changes from red to
    // green instead of going dark.
    setColors(QColor(255, 28, 0), QColor(192, 128, 0), QColor(28, 255, 0), QColor(128, 192, 0));
}

void QLed::setGreen()
{
    setColors(QColor(0, 255, 0), QColor(0, 192, 0), QColor(0, 28, 0), QColor(0, 128, 0));
}

void QLed::setBlue()
{
    setColors(QColor(0, 0, 255), QColor(0, 0, 192), QColor(0, 0, 28), QColor(0, 0, 128));
}

void QLed::setYellow()
{
    setColors(QColor(255, 255, 0), QColor(192, 192, 0), QColor(28, 28, 0), QColor(128, 128, 0));
}

void QLed::resizeEvent(QResizeEvent *)
{
    update();
}

// Three circles in a 1000 x 1000 square around the centre: the bezel lit from
// the upper left, its inner ring lit from the lower right, and the lamp.
void QLed::paintEvent(QPaintEvent *)
{
    const double side = qMin(width(), height());
    QPainter painter(this);
    const QPen pen(Qt::black, 1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2, height() / 2);
    // The smaller side maps to 1000 units, so on a 48 pixel widget the bezel's radius of 500
    // becomes 24 pixels.
    painter.scale(side / 1000.0, side / 1000.0);

    const auto circle = [&](const QColor &from, const QColor &to, double light, double radius) {
        // Y grows downward, so a light of -500 sits at the upper left. The bezel's far edge is
        // about 1207 units from it, within the 1500, so the end colour is never fully reached.
        QRadialGradient gradient(QPointF(light, light), 1500, QPointF(light, light));
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.setPen(pen);
        painter.setBrush(gradient);
        painter.drawEllipse(QRectF(-radius, -radius, 2 * radius, 2 * radius));
    };
    // Order matters: each smaller circle covers the middle of the one before, leaving rings 50
    // units wide.
    circle(QColor(224, 224, 224), QColor(28, 28, 28), -500, 500);
    circle(QColor(224, 224, 224), QColor(28, 28, 28), 500, 450);
    if (isChecked())
        circle(m_onColor1, m_onColor2, -500, 400);
    else
        circle(m_offColor1, m_offColor2, 500, 400);
}
