#include "l10n/InterfaceLanguage.h"

#include "l10n/AppLocalizations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QLibraryInfo>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QTranslator>

#include <map>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Deprecated ISO 639 codes and the codes that replaced them; of these only "in" leads to a language we have.
const QHash<QString, QString> &deprecatedLanguages()
{
    static const QHash<QString, QString> map {
        { u"in"_s, u"id"_s }, { u"iw"_s, u"he"_s }, { u"ji"_s, u"yi"_s }, { u"jw"_s, u"jv"_s }, { u"mo"_s, u"ro"_s },
    };
    return map;
}

const QHash<QString, QString> &deprecatedRegions()
{
    static const QHash<QString, QString> map {
        { u"BU"_s, u"MM"_s }, { u"DD"_s, u"DE"_s }, { u"FX"_s, u"FR"_s },
        { u"TP"_s, u"TL"_s }, { u"YD"_s, u"YE"_s }, { u"ZR"_s, u"CD"_s },
    };
    return map;
}

const QStringList kLanguages { u"de"_s, u"en"_s, u"es"_s, u"fr"_s, u"id"_s, u"ja"_s, u"ko"_s, u"zh"_s };

// The localeName of the catalogue for a language and region code, or empty when no catalogue fits.
QString catalogueName(QString language, QString region)
{
    language = language.toLower();
    region = region.toUpper();
    language = deprecatedLanguages().value(language, language);
    region = deprecatedRegions().value(region, region);
    if (language == u"zh" && region == u"TW")
        return u"zh_TW"_s;
    return kLanguages.contains(language) ? language : QString();
}

QString catalogueName(const QLocale &locale)
{
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return {};
    return catalogueName(QLocale::languageToCode(locale.language()),
                         locale.territory() == QLocale::AnyTerritory ? QString()
                                                                     : QLocale::territoryToCode(locale.territory()));
}

// "zh_TW", "zh-Hant-TW", "in_ID.UTF-8": the first part is the language, a two-letter part the region.
QString catalogueName(const QString &localeName)
{
    const QStringList parts = localeName.section(u'.', 0, 0).section(u'@', 0, 0).split(QRegularExpression(u"[_-]"_s));
    QString region;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts.at(i).size() == 2)
            region = parts.at(i);
    }
    return catalogueName(parts.value(0), region);
}

QString unsupportedMessage(const QString &shownLocale)
{
    return u"AppLocalizations.delegate failed to load unsupported locale \"%1\". This is likely an issue with "
           "the generation of the message catalogue: please file an issue with the configuration that was used."_s.arg(
               shownLocale);
}

std::unique_ptr<AppLocalizations> lookupByName(const QString &name, const QString &shownLocale, QString *error)
{
    std::unique_ptr<AppLocalizations> catalogue = name.isEmpty() ? nullptr : AppLocalizationsFrame::forLocaleName(name);
    if (!catalogue && error)
        *error = unsupportedMessage(shownLocale);
    return catalogue;
}

// Catalogues once loaded stay until the process ends, so pointers handed out never dangle.
const AppLocalizations *kept(const QString &name)
{
    static std::map<QString, std::unique_ptr<AppLocalizations>> loaded;
    if (name.isEmpty())
        return nullptr;
    auto it = loaded.find(name);
    if (it == loaded.end())
        it = loaded.emplace(name, AppLocalizationsFrame::forLocaleName(name)).first;
    return it->second.get();
}

// Qt's own texts (standard buttons, file dialogs, edit menus) from the system's Qt translations. It
// stays installed and swaps the translation behind it: installing or removing a translator sends a
// language change of its own, and a switch must send exactly one. Texts may be asked for from any
// thread, hence the lock.
class QtOwnTexts : public QTranslator
{
public:
    static QtOwnTexts &instance()
    {
        static auto *texts = new QtOwnTexts;
        return *texts;
    }

    // Qt's translation for the catalogue's language; none (Qt's English) where the system has none.
    void use(const QString &catalogueName)
    {
        auto loaded = std::make_shared<QTranslator>();
        if (!loaded->load(QLocale(catalogueName), u"qt"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            loaded.reset();
        QCoreApplication *app = QCoreApplication::instance();
        if (app && m_installedOn != app) {
            // Installed while empty, so that it sends no event of its own.
            setTranslation(nullptr);
            QCoreApplication::installTranslator(this);
            m_installedOn = app;
        }
        setTranslation(std::move(loaded));
    }

    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        const std::shared_ptr<QTranslator> current = translation();
        return current ? current->translate(context, sourceText, disambiguation, n) : QString();
    }

    bool isEmpty() const override
    {
        const std::shared_ptr<QTranslator> current = translation();
        return !current || current->isEmpty();
    }

private:
    std::shared_ptr<QTranslator> translation() const
    {
        QMutexLocker locker(&m_mutex);
        return m_translation;
    }

    void setTranslation(std::shared_ptr<QTranslator> translation)
    {
        QMutexLocker locker(&m_mutex);
        // The translation it replaces is kept, never destroyed: a QTranslator's destructor takes the
        // application's translator lock, which a thread asking for a text holds while it waits for m_mutex
        // (or holds itself, when it had the last reference).
        if (m_translation)
            m_replaced.append(m_translation);
        m_translation = std::move(translation);
    }

    mutable QMutex m_mutex;
    std::shared_ptr<QTranslator> m_translation;
    QList<std::shared_ptr<QTranslator>> m_replaced;
    QPointer<QCoreApplication> m_installedOn;
};

} // namespace

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale, QString *error)
{
    return lookupByName(catalogueName(locale), locale.name(), error);
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString &localeName, QString *error)
{
    return lookupByName(catalogueName(localeName), localeName, error);
}

const AppLocalizations *AppLocalizationsDelegate::load(const QLocale &locale)
{
    return kept(catalogueName(locale));
}

const AppLocalizations *AppLocalizationsDelegate::load(const QString &localeName)
{
    return kept(catalogueName(localeName));
}

QList<QLocale> AppLocalizationsDelegate::supportedLocales()
{
    return { QLocale(QLocale::German),
             QLocale(QLocale::English),
             QLocale(QLocale::Spanish),
             QLocale(QLocale::French),
             QLocale(QLocale::Indonesian),
             QLocale(QLocale::Japanese),
             QLocale(QLocale::Korean),
             QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China),
             QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan) };
}

const AppLocalizations &englishAppLocalizations()
{
    static const AppLocalizations *english = AppLocalizationsFrame::forLocaleName(u"en").release();
    return *english;
}

InterfaceLanguage &InterfaceLanguage::instance()
{
    static InterfaceLanguage *language = new InterfaceLanguage;
    return *language;
}

InterfaceLanguage::InterfaceLanguage()
    : m_current(kept(u"en"_s))
    , m_locale(QLocale::English, QLocale::UnitedStates)
{
}

bool InterfaceLanguage::setLocale(const QLocale &locale)
{
    return switchTo(AppLocalizationsDelegate::load(locale), locale);
}

bool InterfaceLanguage::setLocale(const QString &localeName)
{
    const AppLocalizations *catalogue = AppLocalizationsDelegate::load(localeName);
    QLocale locale(localeName);
    // Qt may not know a deprecated code ("in_ID"); the catalogue's own name always names a language it knows.
    if (catalogue && locale.language() == QLocale::C)
        locale = QLocale(catalogue->localeName());
    return switchTo(catalogue, locale);
}

bool InterfaceLanguage::switchTo(const AppLocalizations *catalogue, const QLocale &locale)
{
    if (!catalogue)
        return false;
    // Formats follow the chosen locale even when its texts are those already shown (the stored English at
    // start, on a machine set to another language).
    m_locale = locale;
    QLocale::setDefault(locale);
    if (catalogue == m_current)
        return false;
    m_current = catalogue;
    QtOwnTexts::instance().use(catalogue->localeName());
    Q_EMIT languageChanged();
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QEvent event(QEvent::LanguageChange);
        QCoreApplication::sendEvent(app, &event);
    }
    return true;
}
