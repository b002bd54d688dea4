// How the instrument server writes its responses, and how a client of it
// reads them back: every response format in one place.
#pragma once

#include <QByteArray>

#include <optional>

// 5 -> "5.00".
QByteArray scpiVoltsText(double volts);
// 0.25 -> "0.250".
QByteArray scpiAmpsText(double amps);
// 3 -> "3.000".
QByteArray scpiWattsText(double watts);
// "9.91E37", the value that stands for no number in a numeric response.
QByteArray scpiNotANumber();
// A string response: the text in double quotes, a quote inside it doubled;
// bytes that are not printable ASCII are left out, so that the text cannot
// end the response line.
QByteArray scpiStringText(const QByteArray &text);

// A client's reading of a response. A number: nothing for 9.91E37 or any
// text that is not one decimal number.
std::optional<double> scpiNumberOf(const QByteArray &response);
// A string response's text; nothing for a response that is no string.
std::optional<QByteArray> scpiStringOf(const QByteArray &response);
// The code of an error entry ("-222,\"Data out of range\"" -> -222).
std::optional<int> scpiErrorCodeOf(const QByteArray &entry);
