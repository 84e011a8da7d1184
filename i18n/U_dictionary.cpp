#include "i18n/U_dictionary.h"

QString Translate(const QString &AText)
{
    // Only English exists so far: every text is its own translation.
    return AText;
}
