/*
 * Turns stored settings text into a usable span and window size, falling back to the defaults when
 * the text is absent, malformed or out of range.
 */
#include "TrendSettings.h"

#include "TrendPlot.h"

#include <algorithm>

namespace TrendSettings {

int spanFrom(const std::optional<SettingsText::Value> &value)
{
    if (!value || value->isList || value->text.isEmpty())
        return DefaultSpan;
    const QString &t = value->text;
    // toInt alone would also take "+1" or " 1 "; digits alone also keep index from being negative.
    if (!std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return DefaultSpan;
    bool ok = false;
    const int index = t.toInt(&ok);
    return ok && index < int(TrendSpans.size()) ? index : DefaultSpan;
}

QSize sizeFrom(const std::optional<SettingsText::Value> &value)
{
    const std::optional<QSize> s = value ? SettingsText::sizeIn(*value) : std::nullopt;
    return s && s->width() >= 200 && s->height() >= 150 && s->width() <= 16384 && s->height() <= 16384 ? *s : DefaultSize;
}

} // namespace TrendSettings
