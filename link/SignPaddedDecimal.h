#pragma once

#include <QString>

// The decimal text of a number with one character in the place of the sign: a blank for zero and
// above, a minus below (128 gives " 128", 0 gives " 0").
QString signPaddedDecimal(qint64 value);
