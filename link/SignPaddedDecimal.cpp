#include "SignPaddedDecimal.h"

QString signPaddedDecimal(qint64 value)
{
    // Unsigned magnitude so that the smallest qint64 has a result too.
    const quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    return (value < 0 ? QLatin1Char('-') : QLatin1Char(' ')) + QString::number(magnitude);
}
