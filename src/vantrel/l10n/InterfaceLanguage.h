#pragma once

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>

#include <memory>

class AppLocalizations;

// A new catalogue object for a locale: Traditional Chinese for language "zh" with region "TW", otherwise the
// class of the language alone ("en_GB" gives English, "zh_HK" Simplified Chinese); deprecated codes are mapped
// first ("in" is Indonesian). None for an unsupported language, with the reason in *error.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale, QString *error = nullptr);
// The same for a locale written as text: "ko", "zh_TW", "in-ID", "en_US".
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString &localeName, QString *error = nullptr);

// The loader through which the interface asks for catalogues: loading never waits, and a catalogue once
// loaded is kept (and handed out again) until the process ends. Load on the UI thread.
class AppLocalizationsDelegate
{
public:
    // The kept catalogue of the locale, made on first request; null for an unsupported locale.
    static const AppLocalizations *load(const QLocale &locale);
    static const AppLocalizations *load(const QString &localeName);
    // de, en, es, fr, id, ja, ko, zh and zh_TW, in this order.
    static QList<QLocale> supportedLocales();
};

// The English catalogue that services writing in English whatever the interface language (the Slack and
// Discord messages) keep: made on first use, never destroyed.
const AppLocalizations &englishAppLocalizations();

// The interface language of this process. It starts in English; the settings apply the stored choice at start
// and on every change. Lives on the UI thread until the process ends.
//
// A switch swaps the catalogue that AppLocalizations::of() answers, and Qt's own texts of standard controls
// for the system's Qt translation of that language (English where it has none), makes the locale the default QLocale
// (number and date formats follow it), emits languageChanged() and sends QEvent::LanguageChange to the
// application object. Core cannot reach widgets; QApplication forwards that event to every top-level widget,
// and each widget hands it on to its children, so every view re-reads its texts.
class InterfaceLanguage : public QObject
{
    Q_OBJECT

public:
    static InterfaceLanguage &instance();

    const AppLocalizations &current() const { return *m_current; }
    QLocale locale() const { return m_locale; }

    // Switches to the catalogue of the locale and makes the locale the default QLocale. Answers whether the
    // catalogue changed: false when it is the one in use (no event, no signal) or when the locale is
    // unsupported (nothing changes at all).
    bool setLocale(const QLocale &locale);
    // The same for a locale written as text ("ko_KR", "zh_TW", "en").
    bool setLocale(const QString &localeName);

Q_SIGNALS:
    void languageChanged();

private:
    InterfaceLanguage();
    bool switchTo(const AppLocalizations *catalogue, const QLocale &locale);

    const AppLocalizations *m_current = nullptr;
    QLocale m_locale;
};
