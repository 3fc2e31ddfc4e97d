/*
 * Answers from a table of 256 texts filled at the first call; a quint8 index cannot run past it.
 */
#include "ReadingText.h"

#include "SignPaddedDecimal.h"

#include <array>

const QString &readingText(quint8 byte)
{
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> all;
        for (int value = 0; value < 256; ++value)
            all[value] = signPaddedDecimal(value);
        return all;
    }();
    return texts[byte];
}
