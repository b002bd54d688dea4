// A round, shaded indicator lamp in a bevelled bezel. It is a checkable
// button: checked is lit and shows the on-colours, unchecked the off-colours.
#pragma once

#include <QAbstractButton>
#include <QColor>

class QLed : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QColor onColor1 READ onColor1 WRITE setOnColor1)
    Q_PROPERTY(QColor onColor2 READ onColor2 WRITE setOnColor2)
    Q_PROPERTY(QColor offColor1 READ offColor1 WRITE setOffColor1)
    Q_PROPERTY(QColor offColor2 READ offColor2 WRITE setOffColor2)

public:
    explicit QLed(QWidget *parent = nullptr);
    ~QLed() override;

    QColor onColor1() const { return m_onColor1; }
    QColor onColor2() const { return m_onColor2; }
    QColor offColor1() const { return m_offColor1; }
    QColor offColor2() const { return m_offColor2; }
    // Setters and presets take effect at the next repaint.
    void setOnColor1(const QColor &color) { m_onColor1 = color; }
    void setOnColor2(const QColor &color) { m_onColor2 = color; }
    void setOffColor1(const QColor &color) { m_offColor1 = color; }
    void setOffColor2(const QColor &color) { m_offColor2 = color; }

    void setRed();
    void setRedGreen();
    void setGreen();
    void setBlue();
    void setYellow();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setColors(const QColor &on1, const QColor &on2, const QColor &off1, const QColor &off2);

    QColor m_onColor1;
    QColor m_offColor1;
    QColor m_onColor2;
    QColor m_offColor2;
};
