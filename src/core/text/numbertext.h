// Number texts shared by every part of the program: locale-independent parsing
// of what users type and what the supply or the settings file hand back, and
// the general-notation text of the voltage table and the measurement files.
#pragma once

class QString;

// A decimal number with "." as decimal point; blanks around it are ignored.
// Text that is not a finite number ("", "12,5", "nan", "inf", "1e999") gives 0.
double parseDecimal(const QString &text);

// The same parse, strict: false, and value untouched, for text that is not a
// finite number. For input that must never turn into a value by accident.
bool parseNumber(const QString &text, double *value);

// The strict parse of a value a user gives: a number from low to high, or a
// number above 0; false, and value untouched, for anything else.
bool parseNumberInRange(const QString &text, double low, double high, double *value);
bool parsePositiveNumber(const QString &text, double *value);

// A base-10 whole number; anything else ("", "12.5", "x") gives 0.
int parseWholeNumber(const QString &text);

// General notation, at most six significant digits, no trailing zeros
// (12.5 -> "12.5", 30.0 -> "30", 2/3 -> "0.666667").
QString generalText(double value);
