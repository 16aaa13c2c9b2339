#pragma once

#include <QString>
#include <QStringView>

#include <memory>

class AppLocalizations;
class QObject;

// What every catalogue object has besides its texts: the name of its language and the plural rule.
// The texts themselves are generated from the data files into AppLocalizations and its language classes.
class AppLocalizationsFrame
{
public:
    virtual ~AppLocalizationsFrame();
    AppLocalizationsFrame(const AppLocalizationsFrame &) = delete;
    AppLocalizationsFrame &operator=(const AppLocalizationsFrame &) = delete;

    // The canonical name of the catalogue's language: "de", "en", "es", "fr", "id", "ja", "ko", "zh" or "zh_TW".
    QString localeName() const { return m_localeName; }

    // The catalogue of the current interface language (never null: English until the settings choose another).
    // Every context shares it; the object lives until the process ends, so a pointer taken before a language
    // switch stays valid and keeps the old language. Call on the UI thread; the objects themselves are
    // immutable and may be read anywhere.
    static const AppLocalizations *of(const QObject *context);

    // A new object of the language class whose localeName is given ("en", "zh_TW", ...); none for another name.
    static std::unique_ptr<AppLocalizations> forLocaleName(QStringView localeName);

protected:
    explicit AppLocalizationsFrame(const QString &localeName);

    enum class PluralForm { Zero, One, Other };
    // The form a count message takes: zero only at 0 and only where the message has one, one at 1,
    // otherwise what the language's plural rule says (its "one" category gives the one form).
    PluralForm pluralForm(qint64 count, bool hasZero) const;

private:
    QString m_localeName;
};
