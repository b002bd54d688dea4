// What a seven-segment display shows, told by its picture: QLCDNumber keeps
// only the number, not the text it draws.
#pragma once

class QLCDNumber;
class QString;

// True when the display looks exactly as a twin of it (size, digits, style,
// colours) looks after display(text) or display(value).
bool lcdShows(const QLCDNumber *lcd, const QString &text);
bool lcdShows(const QLCDNumber *lcd, double value);
