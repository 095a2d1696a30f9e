#pragma once

#include "text.h"

#include <QString>

// Text crosses into Qt as Latin-1, so that one byte stays one character.
inline QString ToQString(const Text& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline Text ToText(const QString& string)
{
    return string.toLatin1().toStdString();
}
