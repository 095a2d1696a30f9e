#pragma once

#include <QList>
#include <QString>
#include <type_traits>

// What a marquee shows tick by tick as it types message after the text start,
// then the single space it starts over from; as QStrings, or as the bytes the
// marquee itself handles.
template <typename String = QString>
QList<String> Typing(
    const std::type_identity_t<String>& start, const std::type_identity_t<String>& message)
{
    QList<String> shown;
    for (qsizetype typed = 1; typed <= message.size(); ++typed)
        shown.append(start + message.left(typed));
    shown.append(String(" "));
    return shown;
}
