#include "util/FontUtil.h"

using namespace Qt::Literals::StringLiterals;

QString getFontFamilyForLocale(const QLocale &locale)
{
    Q_UNUSED(locale)
    return u"Poppins"_s;
}
