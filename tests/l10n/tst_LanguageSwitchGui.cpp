/*
 * Checks that widgets already on screen change their texts when the interface language is
 * switched, for a label that reads the catalogue and for Qt's own Cancel button. A switch starts
 * at InterfaceLanguage::setLocale() and reaches the label as a LanguageChange event, on which it
 * reads its text again. init() gives each test a new ViewTestWorld, and cleanup() goes back to
 * English before that world is released.
 */
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "support/ViewTestWorld.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A view as every view is written: it reads its texts when built and again on every language change.
class HomeLabel : public QLabel
{
public:
    explicit HomeLabel(QWidget *parent)
        : QLabel(parent)
    {
        retranslate();
    }
    int changes = 0;

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange) {
            ++changes;
            retranslate();
        }
        // The base class gets the event too, since QLabel handles other kinds of change, such as a
        // new font, in the same method.
        QLabel::changeEvent(event);
    }

private:
    void retranslate() { setText(AppLocalizations::of(this)->home()); }
};

} // namespace

class tst_LanguageSwitchGui : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;

private Q_SLOTS:
    void liveLabelFollowsTheLanguage();
    void standardControlsFollowTheLanguage_data();
    void standardControlsFollowTheLanguage();
    void init();
    void cleanup();
};

void tst_LanguageSwitchGui::liveLabelFollowsTheLanguage()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *nested = new QWidget(&window);
    layout->addWidget(nested);
    // The label sits below two plain widgets, so the event has to travel down the whole tree and
    // not just to the window's direct children.
    auto *label = new HomeLabel(new QWidget(nested));
    QWidget other; // a second top-level window
    auto *otherLabel = new HomeLabel(&other);
    window.show();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(label->text(), u"Home"_s);

    QVERIFY(InterfaceLanguage::instance().setLocale(u"ko_KR"_s));
    // QTRY_COMPARE keeps the event loop running while it waits, so the widgets may be told after
    // setLocale() has returned.
    QTRY_COMPARE(label->text(), u"홈"_s);
    QTRY_COMPARE(otherLabel->text(), u"홈"_s);

    QVERIFY(InterfaceLanguage::instance().setLocale(u"en_US"_s));
    QTRY_COMPARE(label->text(), u"Home"_s);
    QTRY_COMPARE(otherLabel->text(), u"Home"_s);
    // Two switches, two events: a label told twice for each switch would read 4 here.
    QCOMPARE(label->changes, 2);
}

// Qt's own texts come from the system's Qt translations, loaded with the interface language.
void tst_LanguageSwitchGui::standardControlsFollowTheLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("German") << u"de_DE"_s << u"Abbrechen"_s;
    QTest::newRow("French") << u"fr"_s << u"Annuler"_s;
    // Where Qt brings no translation, its English source text shows, although the switch itself
    // succeeds.
    QTest::newRow("no Qt translation") << u"id"_s << u"Cancel"_s;
}

void tst_LanguageSwitchGui::standardControlsFollowTheLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, cancel);
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), u"Cancel"_s);

    QVERIFY(InterfaceLanguage::instance().setLocale(locale));
    QTRY_COMPARE(box.button(QDialogButtonBox::Cancel)->text(), cancel);
    // A control made after the switch reads the same.
    QCOMPARE(QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text(), cancel);

    QVERIFY(InterfaceLanguage::instance().setLocale(u"en"_s));
    QTRY_COMPARE(box.button(QDialogButtonBox::Cancel)->text(), u"Cancel"_s);
}

void tst_LanguageSwitchGui::init()
{
    m_world = std::make_unique<ViewTestWorld>();
    QVERIFY(m_world->isReady());
}

void tst_LanguageSwitchGui::cleanup()
{
    InterfaceLanguage::instance().setLocale(u"en"_s);
    m_world.reset();
}

QTEST_MAIN(tst_LanguageSwitchGui)
#include "tst_LanguageSwitchGui.moc"
