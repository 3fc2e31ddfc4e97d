/*
 * Writes the time with integer arithmetic alone: 12345678 ns become 12345 us, split into 12 and
 * 345.
 */
#include "Milliseconds.h"

int putMilliseconds(char *out, qint64 ns)
{
    const qint64 us = wholeMicrosecondNs(ns) / 1000;
    qint64 ms = us / 1000;
    const int frac = int(us % 1000);
    char digits[20];
    int n = 0;
    // Runs at least once, so that 0 still gives a digit.
    do {
        digits[n++] = char('0' + ms % 10);
        ms /= 10;
    } while (ms > 0);
    int k = 0;
    while (n > 0)
        out[k++] = digits[--n];
    out[k++] = '.';
    out[k++] = char('0' + frac / 100);
    out[k++] = char('0' + frac / 10 % 10);
    out[k++] = char('0' + frac % 10);
    return k;
}
