#pragma once

#include <QString>

// The text a reading is shown as: the byte's value with a blank before it (" 90", " 0"). The 256
// texts are made once and shared, so a byte's text is looked up, not built, at up to 960 a second.
const QString &readingText(quint8 byte);
