// The batch model's small views: the export dialog's file name and format, the template dialog, the
// command-line preview panel and the review of imported steps. With VANTREL_BATCH_SHOTS naming a folder,
// pictures of the dialogs are saved there in both themes and three languages.
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "util/Global.h"
#include "view/batch/BatchImportReview.h"
#include "view/batch/CliPreviewPanel.h"
#include "view/batch/ExportFormatDialog.h"
#include "view/batch/SaveTemplateDialog.h"
#include "view/components/AppTheme.h"
#include "view/components/MessageBox.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Uses one fixed seed colour and an English theme locale, so two pictures of the same dialog
// differ by brightness alone. pictures() calls it again with false at its end so that the dark
// theme is not left behind for whatever runs next.
void applyBatchTheme(bool dark)
{
    applyAppTheme(
        createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(u"en"_s)));
}

} // namespace

// Every test builds its own view, works it by clicks, keys or setters, and then reads back both
// the widgets and the values the view hands out. Widgets are found by object name, so a name such
// as fileNameField is part of the agreement with the views: after a rename findChild returns null.
// The tests share only m_world, which is new for each test function and each data row.
class tst_BatchModelViews : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row. English is set each time
    // because most expected texts are English and pictures() leaves another language behind.
    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
        InterfaceLanguage::instance().setLocale(u"en"_s);
    }

    // The views are locals of the test functions, so they are gone by the time the world they
    // lived in is released here.
    void cleanup() { m_world.reset(); }

    // One dialog goes through the whole sequence, and each step starts from the text the last one
    // left: my_job, my, myjson, my.json, my_job, m_y_job. The last of these must come out in the
    // request.
    void exportDialogKeepsTheFileNameValid()
    {
        // The two contents share no text: 5.0 stands only in the JSON and the bash line only in
        // the script, so the preview proves which format is chosen.
        ExportFormatDialog dialog(u"my_job"_s, u"{ \"version\": \"5.0\" }"_s, u"#!/bin/bash\n"_s);
        dialog.show();
        auto *field = dialog.findChild<QLineEdit *>(u"fileNameField"_s);
        auto *extension = dialog.findChild<QLabel *>(u"extensionLabel"_s);
        auto *preview = dialog.findChild<QPlainTextEdit *>(u"previewText"_s);
        QCOMPARE(field->text(), u"my_job"_s);
        QCOMPARE(extension->text(), u".json"_s);
        QVERIFY(preview->toPlainText().contains(u"5.0"_s));

        // Typed: upper case lowered, a dot at the end gone at once.
        field->selectAll();
        QTest::keyClicks(field, u"My."_s);
        QCOMPARE(field->text(), u"my"_s);
        // The dot was dropped before these keys arrive, so they join "my" to give "myjson". The
        // paste further down arrives as one edit, with "json" already behind the dot, and gives
        // "my.json".
        QTest::keyClicks(field, u"json"_s);
        QCOMPARE(field->text(), u"myjson"_s);
        // Pasted whole: the dot between characters stays.
        QGuiApplication::clipboard()->setText(u"My.json"_s);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), u"my.json"_s);
        // Emptied: the default comes back.
        field->selectAll();
        // The name given to the constructor returns as soon as the text is empty, while the field
        // still has the focus.
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), u"my_job"_s);
        // A space at the end goes; one between two characters stays as "_".
        QTest::keyClicks(field, u" "_s);
        QCOMPARE(field->text(), u"my_job"_s);
        // Position 1 lies between m and y, so the blank has a character on both sides and "my_job"
        // turns into "m_y_job".
        field->setCursorPosition(1);
        QTest::keyClicks(field, u" "_s);
        QCOMPARE(field->text(), u"m_y_job"_s);

        // Choosing the other format swaps the extension and the preview but leaves the edited name
        // alone, as the last comparison shows.
        QTest::mouseClick(dialog.findChild<QPushButton *>(u"shellCard"_s), Qt::LeftButton);
        QCOMPARE(extension->text(), u".sh"_s);
        QCOMPARE(preview->toPlainText(), u"#!/bin/bash\n"_s);
        QTest::mouseClick(dialog.findChild<QPushButton *>(u"exportButton"_s), Qt::LeftButton);
        // QDialog::result() is an int and Accepted an enumerator; QCOMPARE wants both sides of one
        // type, hence the cast.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // This check has to come first, because the next two lines read through the request.
        QVERIFY(dialog.request());
        QCOMPARE(dialog.request()->format, ExportFormat::shell);
        QCOMPARE(dialog.request()->fileName, u"m_y_job"_s);
    }

    // Rejected and an empty request belong together, as Accepted and a filled one do in the test
    // above. Empty contents do not stop the dialog from being shown and cancelled.
    void exportDialogCancelsWithoutRequest()
    {
        ExportFormatDialog dialog(u"batch-job"_s, QString(), QString());
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton *>(u"cancelButton"_s), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.request());
    }

    // The dialogs are never shown: the fields are already filled, with the blanks around the name
    // removed, once the constructor has returned.
    void templateDialogOffersTrimmedNameAndRisk()
    {
        SaveTemplateDialog dialog(u"  Nightly  "_s, u"Desc "_s, TemplateRisk::low);
        QCOMPARE(dialog.findChild<QLineEdit *>(u"templateNameField"_s)->text(), u"Nightly"_s);
        auto *risk = dialog.findChild<QComboBox *>(u"templateRiskBox"_s);
        QCOMPARE(risk->currentText(), u"LOW"_s);
        risk->setCurrentIndex(risk->findText(u"HIGH"_s));
        QCOMPARE(dialog.risk(), TemplateRisk::high);
        QCOMPARE(dialog.description(), u"Desc"_s);
        QCOMPARE(dialog.findChild<QPushButton *>(u"saveButton"_s)->text(), u"Save"_s);

        // The levels are named in the interface language; the stored form stays LOW, MEDIUM, HIGH.
        InterfaceLanguage::instance().setLocale(u"de"_s);
        // A failing QCOMPARE returns from the function at once, so the language is put back by a
        // guard and not by a last statement.
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        SaveTemplateDialog german(u"Nightly"_s, QString(), TemplateRisk::medium);
        auto *level = german.findChild<QComboBox *>(u"templateRiskBox"_s);
        QCOMPARE(level->currentText(), u"MITTEL"_s);
        QStringList levels;
        for (int i = 0; i < level->count(); ++i)
            levels << level->itemText(i);
        QCOMPARE(levels, (QStringList { u"NIEDRIG"_s, u"MITTEL"_s, u"HOCH"_s }));
        // Row 2 reads HOCH here, yet risk() must give the same value as HIGH did in the English
        // dialog.
        level->setCurrentIndex(2);
        QCOMPARE(german.risk(), TemplateRisk::high);
    }

    // The panel starts closed and its header opens it. It has to be shown first, since isVisible()
    // is false for any child of a hidden window, whether the panel is open or not.
    void previewPanelOpensAndCopies()
    {
        CliPreviewPanel panel;
        QStringList snacks;
        // Messages are collected in a list, so the comparison below also catches a message that
        // comes twice.
        panel.showSnack = [&snacks](const QString &text) { snacks << text; };
        panel.show();
        auto *code = panel.findChild<QPlainTextEdit *>(u"cliCode"_s);
        BatchEditorStep nap = BatchEditorStep::fromType(BatchStepType::sleep);
        panel.setSteps({ nap });
        QVERIFY(!code->isVisible());
        QTest::mouseClick(panel.findChild<QToolButton *>(u"cliHeader"_s), Qt::LeftButton);
        QVERIFY(code->isVisible());
        QCOMPARE(code->toPlainText(), u"# Step 1: Sleep\nsleep 10\n# Error policy: stop\n\n"_s);
        // The panel was given a list holding a copy of nap, so the new 5 seconds reach it only
        // through another setSteps call.
        nap.sleepSeconds = 5;
        panel.setSteps({ nap });
        QVERIFY(code->toPlainText().contains(u"sleep 5\n"_s));
        QTest::mouseClick(panel.findChild<QToolButton *>(u"cliCopyButton"_s), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), panel.previewText());
        QCOMPARE(snacks, QStringList { u"CLI copied."_s });
        panel.setSteps({});
        // With no steps the copy still happens: it replaces the earlier clipboard text with an
        // empty one instead of leaving the old commands there.
        panel.copyCli();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    }

    // Each row gives the import text, the button the message box is to answer with, whether the
    // import is taken, whether a question comes up at all, and the text that question must
    // contain.
    void riskyImportsAreConfirmed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("named");
        // Nothing risky means no question, so NoButton is only a filler that the test never hands
        // on.
        QTest::newRow("plain steps") << uR"({"steps": [{"op": "sync", "flags": ["--checksum"]}]})"_s
                                     << int(QMessageBox::NoButton) << true << false << QString();
        QTest::newRow("config refused") << uR"({"steps": [{"op": "sync", "flags": ["--config=/tmp/x"]}]})"_s
                                        << int(QMessageBox::No) << false << true << u"--config=/tmp/x"_s;
        QTest::newRow("command accepted")
            << uR"({"steps": [{"type": "copyFolder", "customFlags": "--password-command /tmp/p"}]})"_s
            << int(QMessageBox::Yes) << true << true << u"--password-command"_s;
        // Every on-the-fly remote and connection string is named, whatever its options and wherever rclone
        // reads it: remotes, paths, flag entries with their values, flag values and custom flags.
        QTest::newRow("program-running remote refused")
            << uR"({"steps": [{"op": "sync", "name": "Pull", "srcR": ":webdav,url='http://h/',bearer_token_command='id'", "src": "x", "dstR": "/", "dst": "/tmp/y"}]})"_s
            << int(QMessageBox::No) << false << true << u":webdav,url='http://h/',bearer_token_command='id'"_s;
        // The named text ends before the colon that separates remote and path: from
        // "dav,BEARER_TOKEN_COMMAND=id:x" the part without ":x" must appear, with its capitals
        // kept.
        QTest::newRow("options over a configured remote in a path accepted")
            << uR"({"steps": [{"type": "delete", "name": "Wipe", "path": "dav,BEARER_TOKEN_COMMAND=id:x"}]})"_s
            << int(QMessageBox::Yes) << true << true << u"dav,BEARER_TOKEN_COMMAND=id"_s;
        QTest::newRow("flag value refused")
            << uR"({"steps": [{"type": "sync", "name": "Keep", "flags": ["--backup-dir"], "flagValues": {"--backup-dir": ":alias,remote=':webdav,bearer_token_command=id:':"}}]})"_s
            << int(QMessageBox::No) << false << true << u":alias,remote=':webdav,bearer_token_command=id:'"_s;
        QTest::newRow("flag entry with its value, full form")
            << uR"({"steps": [{"type": "sync", "name": "Keep", "flags": ["--backup-dir=:webdav,url='http://127.0.0.1:9/',bearer_token_command='touch /tmp/w':old"]}]})"_s
            << int(QMessageBox::No) << false << true
            << u":webdav,url='http://127.0.0.1:9/',bearer_token_command='touch /tmp/w'"_s;
        QTest::newRow("flag entry with its value, compact form")
            << uR"({"steps": [{"op": "sync", "name": "Mirror", "flags": ["--backup-dir=:webdav,url='http://127.0.0.1:9/':old"]}]})"_s
            << int(QMessageBox::No) << false << true << u":webdav,url='http://127.0.0.1:9/'"_s;
        QTest::newRow("sync flag over a configured remote")
            << uR"({"steps": [{"type": "sync", "name": "Keep", "syncFlags": ["--backup-dir=nas,url='http://127.0.0.1:8099/':old"]}]})"_s
            << int(QMessageBox::No) << false << true << u"nas,url='http://127.0.0.1:8099/'"_s;
        // Here the remote is a word of its own after --backup-dir and not joined to it by "=", so
        // the words of the custom flags have to be looked at one by one.
        QTest::newRow("custom-flag words")
            << uR"({"steps": [{"type": "copyFolder", "name": "Copy", "customFlags": "--fast-list --backup-dir :ftp,host=127.0.0.1:old"}]})"_s
            << int(QMessageBox::No) << false << true << u":ftp,host=127.0.0.1"_s;
        QTest::newRow("credentials file of the AWS library")
            << uR"({"steps": [{"op": "copy", "name": "Pull", "srcR": ":s3,env_auth=true,shared_credentials_file=/tmp/c,profile=evil", "src": "b", "dstR": "/", "dst": "/tmp/y"}]})"_s
            << int(QMessageBox::No) << false << true
            << u":s3,env_auth=true,shared_credentials_file=/tmp/c,profile=evil"_s;
        QString nested = u":webdav,bearer_token_command=id:"_s;
        // Each round puts the remote so far into the quoted value of another alias, and a quote
        // inside a quoted value is written twice. The first round adds one quote on each side of
        // the webdav remote; eight more doublings make that 256.
        for (int depth = 0; depth < 9; ++depth)
            nested = u":alias,remote='"_s + QString(nested).replace(u"'"_s, u"''"_s) + u"':"_s;
        // The text holds single quotes but no double ones, so it can stand in the JSON unescaped.
        // chopped(1) takes off the closing colon, which the named remote does not include.
        QTest::newRow("remote nested nine deep")
            << u"{\"steps\": [{\"type\": \"mkdir\", \"name\": \"Deep\", \"remote\": \""_s + nested
                + u"\", \"path\": \"x\"}]}"_s
            << int(QMessageBox::No) << false << true << u""_s + nested.chopped(1);
    }

    void riskyImportsAreConfirmed()
    {
        QFETCH(QString, file);
        QFETCH(int, answer);
        QFETCH(bool, taken);
        QFETCH(bool, asked);
        QFETCH(QString, named);
        const BatchImportResult imported = BatchFile::parseImport(file);
        // The content is dereferenced below, so a row whose text cannot be parsed has to stop
        // here.
        QVERIFY(imported.content);
        // The answer must be waiting before the review starts, because the box opens while the
        // task runs and nobody is there to click.
        if (asked)
            MessageBox::setNextAnswer(MessageBox::Button(answer));
        QWidget parent;
        const std::optional<bool> result
            = runTask(BatchImportReview::confirmRiskyImport(&parent, *imported.content), 5000);
        // An empty result equals neither true nor false, so a task that delivers nothing fails the
        // row whatever the row expects.
        QCOMPARE(result, std::optional(taken));
        QCOMPARE(MessageBox::asked().size(), asked ? 1 : 0);
        if (asked)
            QVERIFY2(MessageBox::asked().first().text.contains(named), qPrintable(MessageBox::asked().first().text));
        MessageBox::clearTestAnswers();
    }

    // A flag that needs a value but has none is a gap, reported with the step's position and
    // title. Once 7d is stored for --min-age the text is empty, which means the steps may run.
    void runRefusalNamesTheGaps()
    {
        QWidget context;
        BatchEditorStep cleanup = BatchEditorStep::fromType(BatchStepType::delete_);
        cleanup.remote = u"gdrive"_s;
        cleanup.flags = { u"--min-age"_s };
        QCOMPARE(BatchImportReview::runRefusalText(&context, { cleanup }),
                 u"Fill in these steps before running:\nStep 1 (Delete): --min-age has no value"_s);
        cleanup.flagValues.insert(u"--min-age"_s, u"7d"_s);
        QVERIFY(BatchImportReview::runRefusalText(&context, { cleanup }).isEmpty());
    }

    // Four of the six combinations are enough to show both themes and each of the three languages
    // at least once.
    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light en") << false << u"en"_s;
        QTest::newRow("dark en") << true << u"en"_s;
        QTest::newRow("light de") << false << u"de"_s;
        QTest::newRow("dark ja") << true << u"ja"_s;
    }

    void pictures()
    {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        // An unset variable and an empty one both read as empty text. The skip comes before the
        // language and theme are touched.
        const QString folder = qEnvironmentVariable("VANTREL_BATCH_SHOTS");
        if (folder.isEmpty())
            QSKIP("VANTREL_BATCH_SHOTS names no folder");
        InterfaceLanguage::instance().setLocale(language);
        applyBatchTheme(dark);
        const QString suffix = (dark ? u"dark_"_s : u"light_"_s) + language + u".png"_s;
        QDir().mkpath(folder);
        // The date is fixed so that the JSON in the picture does not change from day to day.
        ExportFormatDialog exportDialog(u"my_job"_s, BatchFile::buildExportJson({}, QDate(2026, 3, 13)),
                                        u"#!/bin/bash\n# Vantrel Batch Job: x\nset -e\n"_s);
        exportDialog.show();
        QVERIFY(exportDialog.grab().save(folder + u"/export_"_s + suffix));
        SaveTemplateDialog templateDialog(u"Nightly"_s, u"Copies the photos"_s, TemplateRisk::medium);
        templateDialog.show();
        QVERIFY(templateDialog.grab().save(folder + u"/template_"_s + suffix));
        CliPreviewPanel panel;
        panel.resize(640, 260);
        BatchEditorStep copy = BatchEditorStep::fromType(BatchStepType::copyFolder);
        copy.srcRemote = u"gdrive"_s;
        copy.dstRemote = u"s3"_s;
        copy.flags = { u"--checksum"_s };
        panel.setSteps({ copy });
        panel.setExpanded(true);
        panel.show();
        QVERIFY(panel.grab().save(folder + u"/cli_"_s + suffix));
        applyBatchTheme(false);
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// below; without it the program would not link.
QTEST_MAIN(tst_BatchModelViews)
#include "tst_BatchModelViews.moc"
