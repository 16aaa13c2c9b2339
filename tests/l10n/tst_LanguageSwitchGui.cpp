#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "support/ViewTestWorld.h"

#include <QEvent>
#include <QLabel>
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

private slots:
    void liveLabelFollowsTheLanguage();
    void init();
    void cleanup();
};

void tst_LanguageSwitchGui::liveLabelFollowsTheLanguage()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *nested = new QWidget(&window);
    layout->addWidget(nested);
    auto *label = new HomeLabel(new QWidget(nested));
    QWidget other; // a second top-level window
    auto *otherLabel = new HomeLabel(&other);
    window.show();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(label->text(), u"Home"_s);

    QVERIFY(InterfaceLanguage::instance().setLocale(u"ko_KR"_s));
    QTRY_COMPARE(label->text(), u"홈"_s);
    QTRY_COMPARE(otherLabel->text(), u"홈"_s);

    QVERIFY(InterfaceLanguage::instance().setLocale(u"en_US"_s));
    QTRY_COMPARE(label->text(), u"Home"_s);
    QTRY_COMPARE(otherLabel->text(), u"Home"_s);
    QCOMPARE(label->changes, 2);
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
