// The colours that tell voltage from current wherever the window shows both:
// the large displays, the knobs' centre displays and the logger's curves.
#pragma once

#include <Qt>

inline constexpr Qt::GlobalColor voltageColour = Qt::cyan;
inline constexpr Qt::GlobalColor currentColour = Qt::red;
