#pragma once

#include <QFont>

namespace sonavel {

// The font of both windows: "MS Sans Serif", 11 pixels high (8 points at 96
// dots per inch). Where that face is missing, a sans-serif face of the same
// widths stands in, so that every caption fits the fixed places of the
// controls.
QFont WindowFont();

}  // namespace sonavel
