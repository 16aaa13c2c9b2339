#include "l10n/AppLocalizationsFrame.h"

#include "l10n/InterfaceLanguage.h"

AppLocalizationsFrame::AppLocalizationsFrame(const QString &localeName)
    : m_localeName(localeName)
{
}

AppLocalizationsFrame::~AppLocalizationsFrame() = default;

const AppLocalizations *AppLocalizationsFrame::of(const QObject *context)
{
    Q_UNUSED(context)
    return &InterfaceLanguage::instance().current();
}

AppLocalizationsFrame::PluralForm AppLocalizationsFrame::pluralForm(qint64 count, bool hasZero) const
{
    if (count == 0 && hasZero)
        return PluralForm::Zero;
    if (count == 1)
        return PluralForm::One;
    // The integer cases of the CLDR rules of our nine languages: English, German and Spanish call only 1
    // "one", French calls 0 and 1 "one", the others have no "one" category. CLDR looks at the absolute value.
    const quint64 n = count < 0 ? quint64(0) - quint64(count) : quint64(count);
    const QStringView language = QStringView(m_localeName).left(2);
    if (language == u"en" || language == u"de" || language == u"es")
        return n == 1 ? PluralForm::One : PluralForm::Other;
    if (language == u"fr")
        return n <= 1 ? PluralForm::One : PluralForm::Other;
    return PluralForm::Other;
}
