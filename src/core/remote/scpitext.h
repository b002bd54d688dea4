// How the instrument server writes numbers in its responses: every response
// format in one place.
#pragma once

#include <QByteArray>

// 5 -> "5.00".
QByteArray scpiVoltsText(double volts);
// 0.25 -> "0.250".
QByteArray scpiAmpsText(double amps);
// 3 -> "3.000".
QByteArray scpiWattsText(double watts);
// "9.91E37", the value that stands for no number in a numeric response.
QByteArray scpiNotANumber();
