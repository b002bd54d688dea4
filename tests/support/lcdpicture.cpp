/*
 * Tells what a display shows by drawing the expected content on a second QLCDNumber and comparing
 * the two images. Both lcdShows() overloads end in twinShows().
 */
#include "support/lcdpicture.h"

#include <QImage>
#include <QLCDNumber>
#include <QPixmap>

namespace {

QImage pictureOf(const QLCDNumber *lcd)
{
    // grab() is not const, hence the cast.
    return const_cast<QLCDNumber *>(lcd)->grab().toImage();
}

template <typename Shown>
bool twinShows(const QLCDNumber *lcd, const Shown &shown)
{
    QLCDNumber twin;
    // A look left uncopied would make the pictures differ even when the content is the same.
    twin.resize(lcd->size());
    twin.setDigitCount(lcd->digitCount());
    twin.setMode(lcd->mode());
    twin.setSegmentStyle(lcd->segmentStyle());
    twin.setSmallDecimalPoint(lcd->smallDecimalPoint());
    twin.setFrameStyle(lcd->frameStyle());
    twin.setLineWidth(lcd->lineWidth());
    twin.setPalette(lcd->palette());
    twin.setAutoFillBackground(lcd->autoFillBackground());
    twin.display(shown);
    return pictureOf(&twin) == pictureOf(lcd);
}

} // namespace

bool lcdShows(const QLCDNumber *lcd, const QString &text)
{
    return twinShows(lcd, text);
}

bool lcdShows(const QLCDNumber *lcd, double value)
{
    return twinShows(lcd, value);
}
