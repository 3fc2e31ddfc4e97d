#pragma once

#include "SettingsText.h"

#include <QSize>
#include <QString>
#include <optional>

// The trend window's settings, under these keys of the settings file in the form QSettings wrote
// them ("@Size(640 320)", "1"), and what their values give.
namespace TrendSettings {

inline const QString SizeKey = QStringLiteral("trend/size");
inline const QString SpanKey = QStringLiteral("trend/span");

constexpr QSize DefaultSize{640, 320};
constexpr int DefaultSpan = 1; // 10 s

// The span a value gives: its index when it is a whole number of a span, written in digits alone
// (0 to 3); anything else ("nan", "2.7", "three", "true", "-1", "4", a number too large for any
// type) gives DefaultSpan.
int spanFrom(const std::optional<SettingsText::Value> &value);

// The size a value gives: a size written as a QSize, of at least 200 × 150 and at most 16384 on
// a side; anything else gives DefaultSize.
QSize sizeFrom(const std::optional<SettingsText::Value> &value);

} // namespace TrendSettings
