#pragma once

// For GUI tests only (they link the GUI library): header-only, so the shared fixtures stay free of
// widgets.

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

// Pictures of views for a person to look at. A test takes them always, so that a view that paints nothing
// fails; they are saved only when an environment variable (VANTREL_LOOK_SHOTS unless the test names
// another) names a folder.
namespace lookshots {

// The folder the variable names, made if it is missing; empty when no pictures are wanted.
inline QString folder(const char *variable = "VANTREL_LOOK_SHOTS")
{
    const QString path = qEnvironmentVariable(variable);
    if (!path.isEmpty())
        QDir().mkpath(path);
    return path;
}

// Grabs the widget as it paints now and fails the running test when the picture is not wider and higher
// than least; with a folder, saves it there as <name>.png.
inline void take(QWidget *widget, const QString &folder, const QString &name, QSize least = QSize(0, 0))
{
    using namespace Qt::Literals::StringLiterals;
    const QPixmap picture = widget->grab();
    QVERIFY2(!picture.isNull() && picture.width() > least.width() && picture.height() > least.height(),
             qPrintable(name));
    if (!folder.isEmpty())
        QVERIFY2(picture.save(folder + u'/' + name + u".png"_s), qPrintable(name));
}

// The interface languages a view is looked at in: English, German for its long words, Japanese for its own
// script and font.
inline QStringList languages()
{
    using namespace Qt::Literals::StringLiterals;
    return { u"en"_s, u"de"_s, u"ja"_s };
}

// A data table of one row per language, in a column "language".
inline void addLanguageRows()
{
    QTest::addColumn<QString>("language");
    for (const QString &language : languages())
        QTest::newRow(qPrintable(language)) << language;
}

// A data table of a light and a dark row per language, in columns "language" and "dark".
inline void addLanguageThemeRows()
{
    using namespace Qt::Literals::StringLiterals;
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    for (const QString &language : languages()) {
        QTest::newRow(qPrintable(language + u"-light"_s)) << language << false;
        QTest::newRow(qPrintable(language + u"-dark"_s)) << language << true;
    }
}

} // namespace lookshots
