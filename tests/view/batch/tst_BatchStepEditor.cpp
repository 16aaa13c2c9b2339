// The step editor's tab contents, driven like a user: the remote field's list and keys, the variable-aware
// field's offers and insertion, error lines and refused paths, the operation change, the chips and value
// editors, the typed numbers and the output references. A small echo stands for the workspace: it takes
// every edit into its list of steps and shows the step again, as the workspace does. With
// VANTREL_BATCH_EDITOR_SHOTS naming a folder, pictures of the six tabs are saved there.
#include "controller/batch/BatchOperationCatalogue.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "support/ViewTestWorld.h"
#include "util/Global.h"
#include "view/batch/editor/BatchStepEditor.h"
#include "view/batch/editor/BatchStepEditorRules.h"
#include "view/batch/editor/BatchSuggestionList.h"
#include "view/batch/editor/RemoteTextField.h"
#include "view/batch/editor/VariableAutocompleteField.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/ReadableColour.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <QToolButton>
#include <cmath>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The id is set by hand because references such as {{step1.full_path}} name a step by its id, and
// the tests spell those references out.
BatchEditorStep editorTestStep(BatchStepType type, const QString &id)
{
    BatchEditorStep step = BatchEditorStep::fromType(type);
    step.id = id;
    return step;
}

// The workspace's part: it keeps the steps, takes each edit and shows the step again.
struct EditorEcho
{
    // The editor is sized and given its step before it is shown, and tab is stored before the
    // first showStep, since each later echo shows the tab kept there.
    explicit EditorEcho(QList<BatchEditorStep> list, int index, EditorTab firstTab = EditorTab::basic,
                        BatchStepEditor::FolderPicker picker = {})
        : steps(std::move(list))
        , selected(index)
        , editor(std::make_unique<BatchStepEditor>(
              [] {
                  // The names come unsorted and in mixed case on purpose, so the tests can see the
                  // field put them in order itself. Any other name, such as "drive" or "s4",
                  // counts as not configured.
                  return QStringList { u"gdrive"_s, u"GDrive-backup"_s, u"b2"_s };
              },
              std::move(picker)))
        , spy(editor.get(), &BatchStepTabContent::stepEdited)
    {
        // The editor is also the context object, so the connection ends with it and the lambda
        // cannot run after the editor is gone.
        QObject::connect(editor.get(), &BatchStepTabContent::stepEdited, editor.get(),
                         [this](int row, const BatchEditorStep &step) {
                             // The list has to take the edit before showStep is called; the other
                             // way round the editor would show the old step over what was just
                             // typed.
                             steps[row] = step;
                             ++edits;
                             // This runs while the editor is still sending its signal, often in
                             // the middle of a key press. That is why several tests check that the
                             // field, its focus and its cursor outlive the call.
                             editor->showStep(steps, selected, this->tab);
                         });
        this->tab = firstTab;
        // At this width the source and destination cards lie side by side;
        // cardsStackWhenNarrowOrCompact covers the narrow case.
        editor->resize(720, 560);
        editor->showStep(steps, selected, firstTab);
        editor->show();
        // A widget gets the keyboard focus only in an active window, and most tests type.
        editor->activateWindow();
    }

    // The tab is remembered as well as shown, because the next edit shows the step again on
    // whatever tab holds. A test that changes selected has to call this for the change to appear.
    void show(EditorTab next)
    {
        tab = next;
        editor->showStep(steps, selected, tab);
    }

    // Reads the list and not the fields, so a comparison with it proves that the edit was sent out
    // and not merely displayed.
    const BatchEditorStep &step() const { return steps.at(selected); }
    // Gives null when the shown tab has no such widget, which the tests use to prove absence.
    // After an edit or a change of tab a widget may have been replaced, so look it up again unless
    // the test is about it staying.
    template<typename T> T *find(const QString &name) const { return editor->findChild<T *>(name); }

    QList<BatchEditorStep> steps;
    int selected = 0;
    EditorTab tab = EditorTab::basic;
    int edits = 0;
    // Members are built in the order they are declared, so editor must stay above spy, which is
    // constructed on it. Destruction runs the other way, and the spy goes first.
    std::unique_ptr<BatchStepEditor> editor;
    QSignalSpy spy;
};

// The line edit a remote or variable field types into.
QLineEdit *stepFieldEdit(QWidget *field)
{
    return field->findChild<QLineEdit *>();
}

// The error lines a variable field shows under its edit.
QString stepFieldErrors(QWidget *field)
{
    // The label is there even when nothing is wrong: a valid text means an empty label, not a
    // missing one.
    return field->findChild<QLabel *>(u"variableErrors"_s)->text();
}

// Activating a window can take a few turns of the event loop, hence the wait. For a remote field,
// gaining the focus also opens its list, and tests count on that.
void focusField(QLineEdit *edit)
{
    edit->window()->activateWindow();
    edit->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(edit->hasFocus());
}

// Translates the words used in the rows of remoteListKeys. Enter is the main Return key; an
// unknown word gives 0, which is no key.
int keyOf(const QString &name)
{
    if (name == u"Down"_s)
        return Qt::Key_Down;
    if (name == u"Up"_s)
        return Qt::Key_Up;
    if (name == u"Enter"_s)
        return Qt::Key_Return;
    if (name == u"Escape"_s)
        return Qt::Key_Escape;
    return 0;
}

} // namespace

// Each test builds an EditorEcho around one or more steps, acts on the widgets by object name, and
// compares two things: the step stored in the echo and what the editor shows afterwards. The two
// may differ on purpose, for example when a refused number stays visible but is not stored.
// m_world is the only shared state and is renewed for every data row.
class tst_BatchStepEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;

private Q_SLOTS:
    // Runs before each data row too. The English locale is the starting point for the expected
    // texts; the tests for other languages switch after this.
    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
        InterfaceLanguage::instance().setLocale(u"en"_s);
    }

    void cleanup() { m_world.reset(); }

    // Keys are words separated by blanks. A highlighted value of -1 means no row, and an empty
    // chosen value means the step's remote must still be empty.
    void remoteListKeys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("highlighted");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("chosen");
        // Rows: GDrive-backup, b2, gdrive (character codes).
        // A choice with Enter keeps the focus, and the list closes: it would cover the fields below.
        QTest::newRow("enter chooses") << u"Down Down Enter"_s << 1 << false << u"b2"_s;
        // With nothing highlighted, Down goes to row 0 and Up, in the next row, to the last one,
        // which is row 2 of three.
        QTest::newRow("down from none") << u"Down"_s << 0 << true << QString();
        QTest::newRow("up from none") << u"Up"_s << 2 << true << QString();
        // Four steps over three rows go 0, 1, 2 and back to 0, so the highlight wraps round
        // instead of stopping at the end.
        QTest::newRow("down past the last") << u"Down Down Down Down"_s << 0 << true << QString();
        QTest::newRow("up from the first") << u"Down Up"_s << 2 << true << QString();
        // Escape only closes the list: the highlight stays on row 0 and nothing is stored.
        QTest::newRow("escape closes") << u"Down Escape"_s << 0 << false << QString();
        QTest::newRow("enter without highlight") << u"Enter"_s << -1 << true << QString();
    }
    void remoteListKeys()
    {
        QFETCH(QString, keys);
        QFETCH(int, highlighted);
        QFETCH(bool, open);
        QFETCH(QString, chosen);
        EditorEcho echo({ editorTestStep(BatchStepType::copyFolder, u"step1"_s) }, 0);
        auto *remote = echo.find<RemoteTextField>(u"remote_src"_s);
        QVERIFY(remote);
        focusField(stepFieldEdit(remote));
        QVERIFY(remote->isListOpen());
        // Capitals sort before small letters by character code: G is 71, b is 98 and g is 103. The
        // rows in the data function count on this order.
        QCOMPARE(remote->offeredRemotes(), (QStringList { u"GDrive-backup"_s, u"b2"_s, u"gdrive"_s }));
        // Shows whether Enter got through to the line edit or was used up by the list for a
        // choice.
        QSignalSpy returns(stepFieldEdit(remote), &QLineEdit::returnPressed);
        for (const QString &key : keys.split(u' '))
            QTest::keyClick(stepFieldEdit(remote), Qt::Key(keyOf(key)));
        QCOMPARE(remote->highlightedIndex(), highlighted);
        QCOMPARE(remote->isListOpen(), open);
        QCOMPARE(echo.step().srcRemote, chosen);
        QCOMPARE(remote->text(), chosen);
        // Enter reaches the field only when no row is highlighted.
        QCOMPARE(returns.count(), keys == u"Enter"_s ? 1 : 0);
        // The chosen name is now the field's text and filters the list like a typed one, so only
        // that name is left to offer.
        if (!chosen.isEmpty())
            QCOMPARE(remote->offeredRemotes(), QStringList { chosen });
    }

    // Covers the list's whole life: it narrows with the text, closes when nothing matches, closes
    // when the focus leaves, and is destroyed together with its field.
    void remoteListFollowsTyping()
    {
        EditorEcho echo({ editorTestStep(BatchStepType::copyFolder, u"step1"_s) }, 0);
        auto *remote = echo.find<RemoteTextField>(u"remote_src"_s);
        QLineEdit *edit = stepFieldEdit(remote);
        focusField(edit);
        QTest::keyClicks(edit, u"drive"_s);
        // A match may lie anywhere in the name and ignores case: "drive" is found in both
        // GDrive-backup and gdrive, while b2 drops out.
        QCOMPARE(remote->offeredRemotes(), (QStringList { u"GDrive-backup"_s, u"gdrive"_s }));
        // The text is stored even though no such remote is configured; the error line only tells
        // the user.
        QCOMPARE(echo.step().srcRemote, u"drive"_s);
        QCOMPARE(remote->errorText(), u"Remote \"drive\" is not configured"_s);
        // Typing goes on in the same field, with the focus and the cursor where they were.
        QCOMPARE(stepFieldEdit(echo.find<RemoteTextField>(u"remote_src"_s)), edit);
        QVERIFY(edit->hasFocus());
        QCOMPARE(edit->cursorPosition(), 5);
        QTest::keyClicks(edit, u"xyz"_s);
        QVERIFY(!remote->isListOpen());
        // Five keys for "drive" and three for "xyz" make eight edits. A higher count would mean
        // that showing the step again sends edits of its own.
        QCOMPARE(echo.edits, 8);
        // Focus elsewhere closes the list after a short wait.
        edit->clear();
        QTest::keyClicks(edit, u"g"_s);
        QVERIFY(remote->isListOpen());
        // The move to the path field does not close the list at once, so the next line waits for
        // it.
        focusField(stepFieldEdit(echo.find<VariableAutocompleteField>(u"path_src"_s)));
        QTRY_VERIFY(!remote->isListOpen());
        // The list floats in the window, yet it goes with its field when another tab replaces the fields.
        QCOMPARE(echo.editor->findChildren<BatchSuggestionList *>().size(), 1);
        // The list is not a child of the field, so it has to be removed explicitly with it. That
        // may happen a moment later, hence the wait.
        echo.show(EditorTab::flags);
        QTRY_VERIFY(echo.editor->findChildren<BatchSuggestionList *>().isEmpty());
    }

    // A rename step shows one remote field for both ends, so every key must update srcRemote and
    // dstRemote together.
    void renameRemoteFillsBothEnds()
    {
        EditorEcho echo({ editorTestStep(BatchStepType::rename, u"step1"_s) }, 0);
        auto *remote = echo.find<RemoteTextField>(u"remote_rename"_s);
        focusField(stepFieldEdit(remote));
        QTest::keyClicks(stepFieldEdit(remote), u"gd"_s);
        QCOMPARE(echo.step().srcRemote, u"gd"_s);
        QCOMPARE(echo.step().dstRemote, u"gd"_s);
    }

    // The third step is selected, so only the two before it may be offered; its own outputs do not
    // exist yet when it runs.
    void variableFieldOffersEarlierSteps()
    {
        EditorEcho echo({ editorTestStep(BatchStepType::mkdir, u"step1"_s),
                          editorTestStep(BatchStepType::copyFolder, u"step2"_s),
                          editorTestStep(BatchStepType::sync, u"step3"_s) },
                        2);
        auto *path = echo.find<VariableAutocompleteField>(u"path_src"_s);
        QLineEdit *edit = stepFieldEdit(path);
        focusField(edit);
        // The open braces start the offers and "st" narrows them to step names. The labels end in
        // a dot because an output name has to follow.
        QTest::keyClicks(edit, u"{{st"_s);
        QVERIFY(path->isListOpen());
        QCOMPARE(path->suggestions().size(), 2);
        QCOMPARE(path->suggestions().at(0).label, u"step1."_s);
        QCOMPARE(path->suggestions().at(1).label, u"step2."_s);
        QTest::keyClick(edit, Qt::Key_Down);
        QTest::keyClick(edit, Qt::Key_Return);
        // Choosing a step inserts no closing braces, since the reference is only half done. The
        // cursor lands after the dot: two braces, five letters of step1 and the dot make 8.
        QCOMPARE(edit->text(), u"{{step1."_s);
        QCOMPARE(edit->cursorPosition(), 8);
        QCOMPARE(echo.step().srcPath, u"{{step1."_s);
        // The list opens at once with the outputs of step1, a Mkdir step.
        QVERIFY(path->isListOpen());
        QCOMPARE(path->suggestions().at(1).label, u"full_path"_s);
        // The second list starts without a highlight, so it takes two Downs to reach row 1, which
        // is full_path. Choosing an output adds the closing braces and ends the offers.
        QTest::keyClick(edit, Qt::Key_Down);
        QTest::keyClick(edit, Qt::Key_Down);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(echo.step().srcPath, u"{{step1.full_path}}"_s);
        QVERIFY(!path->isListOpen());
        QVERIFY(stepFieldErrors(path).isEmpty());
        QVERIFY(edit->hasFocus());
    }

    // Inserting replaces only the part from the braces to the cursor; whatever stands behind the
    // cursor must survive.
    void insertionKeepsTheTail()
    {
        BatchEditorStep target = editorTestStep(BatchStepType::mkdir, u"step1"_s);
        target.path = u"a//b"_s;
        EditorEcho echo({ target }, 0);
        auto *path = echo.find<VariableAutocompleteField>(u"path_single"_s);
        QLineEdit *edit = stepFieldEdit(path);
        focusField(edit);
        // Position 2 is between the two slashes, so the typed text has "a/" before it and "/b"
        // behind it.
        edit->setCursorPosition(2);
        QTest::keyClicks(edit, u"{{cur"_s);
        QCOMPARE(edit->text(), u"a/{{cur/b"_s);
        // Three names start with "cur": current_date, current_time and current_datetime.
        QCOMPARE(path->suggestions().size(), 3);
        // Enter without a highlight inserts nothing.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->text(), u"a/{{cur/b"_s);
        // From no highlight, three Ups go to 2, 1 and 0, which is current_date.
        QTest::keyClick(edit, Qt::Key_Up);
        QTest::keyClick(edit, Qt::Key_Up);
        QTest::keyClick(edit, Qt::Key_Up);
        QCOMPARE(path->highlightedIndex(), 0);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->text(), u"a/{{current_date}}/b"_s);
        // The cursor stands right after the inserted text and before "/b": 2 characters of "a/"
        // plus 16 of {{current_date}} make 18.
        QCOMPARE(edit->cursorPosition(), 18);
        QCOMPARE(echo.step().path, u"a/{{current_date}}/b"_s);
    }

    // The operation is stored as an int and cast back in the test. An empty error means that the
    // label must be hidden as well as empty.
    void errorLines_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::newRow("invalid name") << int(BatchStepType::mkdir) << u"{{today}}"_s
                                      << u"{{today}}: Invalid variable syntax"_s;
        // The only step is step1 itself. A reference to its own output gets the same message as
        // one to a later step, since neither has a value when the step starts.
        QTest::newRow("own step") << int(BatchStepType::mkdir) << u"x/{{step1.full_path}}"_s
                                  << u"{{step1.full_path}}: Step \"step1\" does not exist or comes after this step"_s;
        QTest::newRow("valid") << int(BatchStepType::mkdir) << u"{{current_date}}"_s << QString();
        QTest::newRow("purge at the root") << int(BatchStepType::purge) << u"/"_s
                                           << u"This step would delete at the root of the remote, which the run "
                                              u"refuses: enter a folder."_s;
        // Counted from the root, a goes down to 1, the first ".." back to 0 and the second to -1,
        // which is above the root.
        QTest::newRow("delete climbing out") << int(BatchStepType::delete_) << u"a/../../etc"_s
                                             << u"This path climbs above the root of the remote (\"..\"), which "
                                                u"the run refuses."_s;
        QTest::newRow("purge inside") << int(BatchStepType::purge) << u"old/cache"_s << QString();
        // The same kind of climb brings no error here: the root and climbing checks apply to the
        // deleting operations in these rows, not to creating a folder.
        QTest::newRow("mkdir may climb") << int(BatchStepType::mkdir) << u"../x"_s << QString();
    }
    void errorLines()
    {
        QFETCH(int, type);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        BatchEditorStep step = editorTestStep(static_cast<BatchStepType>(type), u"step1"_s);
        step.remote = u"gdrive"_s;
        // The starting text is selected and typed over, so each case is checked key by key as a
        // user would enter it, with half-written references on the way.
        step.path = u"start"_s;
        EditorEcho echo({ step }, 0);
        auto *path = echo.find<VariableAutocompleteField>(u"path_single"_s);
        QLineEdit *edit = stepFieldEdit(path);
        focusField(edit);
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // A refused path is still stored as typed. The message warns, and the edit is not taken
        // back.
        QCOMPARE(echo.step().path, typed);
        QCOMPARE(stepFieldErrors(path), error);
        // isVisibleTo asks whether the label would show inside its field, so the answer does not
        // depend on the state of the window.
        QCOMPARE(path->findChild<QLabel *>(u"variableErrors"_s)->isVisibleTo(path), !error.isEmpty());
    }

    // step1 comes earlier, so the same reference would be valid in a path. In the include filter
    // it is refused, while a date variable is accepted.
    void optionsRefuseStepOutputs()
    {
        EditorEcho echo(
            { editorTestStep(BatchStepType::mkdir, u"step1"_s), editorTestStep(BatchStepType::sync, u"step2"_s) }, 1,
            EditorTab::filters);
        auto *include = echo.find<QLineEdit>(u"includeField"_s);
        auto *error = echo.find<QLabel>(u"includeFieldError"_s);
        focusField(include);
        QTest::keyClicks(include, u"{{current_date}}"_s);
        QVERIFY(!error->isVisibleTo(echo.editor.get()));
        include->clear();
        QTest::keyClicks(include, u"{{step1.full_path}}"_s);
        QVERIFY(error->isVisibleTo(echo.editor.get()));
        QCOMPARE(error->text(), u"Outputs of earlier steps can fill paths only, not options."_s);
        // As with paths, the text goes into the step despite the error, and the field keeps its
        // focus so that the user can correct it.
        QCOMPARE(echo.step().include, u"{{step1.full_path}}"_s);
        QVERIFY(include->hasFocus());
    }

    // Changing the operation keeps the remote and the flags, gives the step the new operation's
    // name, and drops the stored flag values: --backup-dir stays on but loses "old".
    void operationChangeCarriesOver()
    {
        BatchEditorStep copy = editorTestStep(BatchStepType::copyFolder, u"step1"_s);
        copy.srcRemote = u"gdrive"_s;
        copy.flags = { u"--backup-dir"_s };
        copy.flagValues = { { u"--backup-dir"_s, u"old"_s } };
        EditorEcho echo({ copy }, 0);
        auto *chooser = echo.find<QComboBox>(u"operationChooser"_s);
        QCOMPARE(chooser->currentText(), u"Copy Folder"_s);
        QCOMPARE(chooser->count(), 13);
        chooser->setCurrentIndex(chooser->findText(u"Sync"_s));
        // QComboBox sends activated only for a user's choice and not for setCurrentIndex, so the
        // test has to send it itself.
        Q_EMIT chooser->activated(chooser->currentIndex());
        QCOMPARE(echo.step().type, BatchStepType::sync);
        QCOMPARE(echo.step().name, u"Sync"_s);
        QCOMPARE(echo.step().srcRemote, u"gdrive"_s);
        QCOMPARE(echo.step().flags, QStringList { u"--backup-dir"_s });
        QVERIFY(echo.step().flagValues.isEmpty());
        // The field is looked up on every try, because changing the operation can replace it and
        // the focus arrives later.
        QTRY_VERIFY(echo.find<QLineEdit>(u"stepNameField"_s) && echo.find<QLineEdit>(u"stepNameField"_s)->hasFocus());
        // The whole name is selected, so the user's first key replaces the suggested name.
        QCOMPARE(echo.find<QLineEdit>(u"stepNameField"_s)->selectedText(), u"Sync"_s);
        QVERIFY(echo.find<QLabel>(u"operationHelp"_s)->text().startsWith(u"Sync a directory"_s));
    }

    // The chooser names the operations in the interface language, in menu order.
    void operationChooserInTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("titles");
        // Position matters in both lists: the test compares the chooser row by row and takes entry
        // 1 as the title of the copy-folder step it shows.
        QTest::newRow("de") << u"de"_s
                            << QStringList { u"Ordner erstellen"_s,
                                             u"Ordner kopieren"_s,
                                             u"Datei kopieren"_s,
                                             u"Synchronisieren"_s,
                                             u"Prüfen"_s,
                                             u"Verschieben"_s,
                                             u"Umbenennen"_s,
                                             u"Löschen"_s,
                                             u"Datei löschen"_s,
                                             u"Vollständig löschen"_s,
                                             u"Leere Ordner entfernen"_s,
                                             u"Dateiliste"_s,
                                             u"Warten"_s };
        QTest::newRow("ja") << u"ja"_s
                            << QStringList { u"フォルダ作成"_s,
                                             u"フォルダをコピー"_s,
                                             u"ファイルをコピー"_s,
                                             u"同期"_s,
                                             u"チェック"_s,
                                             u"移動"_s,
                                             u"名前を変更"_s,
                                             u"削除"_s,
                                             u"ファイルを削除"_s,
                                             u"完全削除"_s,
                                             u"空フォルダを削除"_s,
                                             u"ファイル一覧"_s,
                                             u"待機"_s };
    }

    void operationChooserInTheInterfaceLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, titles);
        InterfaceLanguage::instance().setLocale(language);
        // Brings English back even when a comparison fails, because QCOMPARE leaves the function
        // at that point.
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        EditorEcho echo({ editorTestStep(BatchStepType::copyFolder, u"step1"_s) }, 0);
        auto *chooser = echo.find<QComboBox>(u"operationChooser"_s);
        QStringList shown;
        for (int row = 0; row < chooser->count(); ++row)
            shown << chooser->itemText(row);
        QCOMPARE(shown, titles);
        QCOMPARE(chooser->currentText(), titles.at(1));
    }

    // The help under the chooser, the line under variable fields, a flag's description (the chip's tip and
    // the value row) and an output variable's description read in the interface language; variable names
    // and flag names stay as typed.
    void helpTextsInTheInterfaceLanguage_data()
    {
        // Each column after the language is one text in one place: the first, second and sixth of
        // them belong to the basic tab, the others to the flags tab, the output tab, the offers
        // while typing and the transfer tab.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("variables");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("remoteError");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("transferHeading");
        QTest::newRow("de") << u"de"_s
                            << u"Synchronisiert ein Verzeichnis vom Quell-Remote zum Ziel-Remote. Macht Quelle und "
                               u"Ziel identisch und ändert dabei nur das Ziel. Löscht Dateien im Ziel, die in der "
                               u"Quelle fehlen. Kann zu Datenverlust führen. Unterstützt Filter. Doppelte Objekte "
                               u"werden nicht behandelt."_s
                            << u"Unterstützt {{current_date}}, {{current_time}}, {{current_datetime}}, "
                               u"{{execution_start}} und Ausgabevariablen von Schritten (siehe Reiter „Ausgabe“)."_s
                            << u"Sicherungen in einer Hierarchie unter DIR anlegen"_s
                            << u"Anzahl übertragener Dateien"_s << u"Remote „s4“ ist nicht eingerichtet"_s
                            << u"Format: Ganzzahl   Beispiel: 42"_s << u"Heute (yyyy-MM-dd)"_s
                            << u"Übertragungseinstellungen"_s;
        QTest::newRow("ja") << u"ja"_s
                            << u"同期元リモートから同期先リモートへディレクトリを同期します。同期先だけを変更して、"
                               u"同期元と同期先を同一にします。同期元にないファイルは同期先から削除します。"
                               u"データが失われる可能性があります。フィルターに対応しています。"
                               u"重複したオブジェクトは処理されません。"_s
                            << u"{{current_date}}、{{current_time}}、{{current_datetime}}、{{execution_start}} "
                               u"とステップの出力変数が使えます（「出力」タブを参照）。"_s
                            << u"DIR を起点とする階層にバックアップを作成します"_s << u"転送したファイルの数"_s
                            << u"リモート「s4」は設定されていません"_s << u"形式: 整数   例: 42"_s
                            << u"今日 (yyyy-MM-dd)"_s << u"転送設定"_s;
    }
    void helpTextsInTheInterfaceLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, help);
        QFETCH(QString, variables);
        QFETCH(QString, flag);
        QFETCH(QString, output);
        QFETCH(QString, remoteError);
        QFETCH(QString, format);
        QFETCH(QString, today);
        QFETCH(QString, transferHeading);
        InterfaceLanguage::instance().setLocale(language);
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        BatchEditorStep sync = editorTestStep(BatchStepType::sync, u"step1"_s);
        sync.srcRemote = u"gdrive"_s;
        // s4 is not among the names the echo supplies, so the destination field must show its
        // error, which is one of the texts compared.
        sync.dstRemote = u"s4"_s;
        sync.flags = { u"--backup-dir"_s };
        EditorEcho echo({ sync }, 0);
        // Collects the label texts afresh on every call, since showing another tab replaces the
        // labels. Labels without an object name can be checked this way, and the joined list tells
        // a failing run what was shown instead.
        const auto shownTexts = [&echo] {
            QStringList texts;
            for (const QLabel *label : echo.editor->findChildren<QLabel *>())
                texts << label->text();
            return texts;
        };

        QCOMPARE(echo.find<QLabel>(u"operationHelp"_s)->text(), help);
        QVERIFY2(shownTexts().contains(variables), qPrintable(shownTexts().join(u'\n')));
        QCOMPARE(echo.find<RemoteTextField>(u"remote_dst"_s)->errorText(), remoteError);

        echo.show(EditorTab::flags);
        QCOMPARE(echo.find<QToolButton>(u"flagChip:--backup-dir"_s)->toolTip(), flag);
        QVERIFY2(shownTexts().contains(flag), qPrintable(shownTexts().join(u'\n')));

        echo.show(EditorTab::transfer);
        QVERIFY2(shownTexts().contains(transferHeading), qPrintable(shownTexts().join(u'\n')));

        echo.show(EditorTab::output);
        QVERIFY2(shownTexts().contains(output), qPrintable(shownTexts().join(u'\n')));
        QVERIFY2(shownTexts().contains(format), qPrintable(shownTexts().join(u'\n')));

        // Asks the rules directly, without a field. The cursor is at 11, the end of the text: two
        // braces and nine letters. "current_d" fits current_date and current_datetime but not
        // current_time, hence two offers.
        const QList<stepeditor::VarSuggestion> offered
            = stepeditor::computeSuggestions(u"{{current_d"_s, 11, { sync }, 0, false);
        QCOMPARE(offered.size(), 2);
        QCOMPARE(offered.first().description, today);
    }

    // The chooser shows each operation with its shipped icon beside the catalogue's title (no picture
    // drawn from a font), and operations of different kinds do not share one.
    void operationChooserShowsShippedIcons()
    {
        EditorEcho echo({ editorTestStep(BatchStepType::copyFolder, u"step1"_s) }, 0);
        auto *chooser = echo.find<QComboBox>(u"operationChooser"_s);
        const QList<BatchStepType> offered = BatchCatalogue::offeredTypes();
        QCOMPARE(chooser->count(), offered.size());
        const QColor colour = AppTheme::current().primary;
        for (int row = 0; row < chooser->count(); ++row) {
            // The row carries its operation as a number in the item data, so the check does not
            // depend on the translated title.
            const auto type = static_cast<BatchStepType>(chooser->itemData(row).toInt());
            QCOMPARE(type, offered.at(row));
            QCOMPARE(chooser->itemText(row), BatchCatalogue::operation(type).title);
            const QString name = BatchStepEditor::operationIconName(type);
            // "help" is the name that comes back for an operation without an icon of its own, so
            // it must not turn up for an offered one.
            QVERIFY2(name != u"help"_s, qPrintable(u"no icon for "_s + chooser->itemText(row)));
            const QIcon icon = chooser->itemIcon(row);
            QVERIFY2(!icon.isNull(), qPrintable(chooser->itemText(row)));
            // Both pictures are taken at 16 pixels with a ratio of 1.0 and turned into the same
            // format, so only their pixels can differ, whatever the screen's scaling.
            const QImage shown = icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage shipped
                = AppIcons::pixmap(name, 16, colour, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
            // Without this check two missing pictures would compare as equal.
            QVERIFY(!shipped.isNull());
            QCOMPARE(shown, shipped);
            // The highlighted row lies on the highlight colour: its icon is drawn to read there (3:1).
            const QColor highlight = chooser->palette().color(QPalette::Highlight);
            for (const QIcon::Mode mode : { QIcon::Active, QIcon::Selected }) {
                const QImage lit
                    = icon.pixmap(QSize(16, 16), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
                // The icon's ink: its most opaque pixel (thin strokes have no pixel fully covered).
                QColor ink;
                // The search keeps the pixel with the highest alpha seen so far. Pixels at the
                // edge of a stroke are only partly covered and say less about its colour.
                int strongest = 0;
                for (int y = 0; y < lit.height(); ++y) {
                    for (int x = 0; x < lit.width(); ++x) {
                        if (qAlpha(lit.pixel(x, y)) > strongest) {
                            strongest = qAlpha(lit.pixel(x, y));
                            // Takes the red, green and blue values without the alpha, because the
                            // contrast is worked out for the full colour on the highlight.
                            ink = QColor::fromRgb(
                                qRgb(qRed(lit.pixel(x, y)), qGreen(lit.pixel(x, y)), qBlue(lit.pixel(x, y))));
                        }
                    }
                }
                // If even the strongest pixel is no more than about half opaque, the icon is as
                // good as invisible and its colour would mean nothing.
                QVERIFY2(strongest > 128, qPrintable(chooser->itemText(row)));
                const double ratio = colourContrast(ink, highlight);
                QVERIFY2(ratio >= 3,
                         qPrintable(chooser->itemText(row) + u": %1 on %2"_s.arg(ink.name(), highlight.name())));
            }
        }
        // Only these nine must differ from one another; the other offered operations are left out
        // and may share an icon. A set keeps equal names once, so any sharing makes it smaller
        // than the list.
        const QList<BatchStepType> kinds { BatchStepType::mkdir,   BatchStepType::copyFolder, BatchStepType::sync,
                                           BatchStepType::check,   BatchStepType::move,       BatchStepType::rename,
                                           BatchStepType::delete_, BatchStepType::filelist,   BatchStepType::sleep };
        QSet<QString> names;
        for (const BatchStepType type : kinds)
            names.insert(BatchStepEditor::operationIconName(type));
        QCOMPARE(names.size(), kinds.size());
    }

    // The remote list stays under its field while a scroll area around the editor scrolls, and closes
    // when the field has scrolled out of sight.
    void remoteListFollowsItsFieldWhenScrolled()
    {
        EditorEcho echo({ editorTestStep(BatchStepType::copyFolder, u"step1"_s) }, 0);
        // Taller than the area, as the workspace's editor area is with a long step.
        echo.editor->setMinimumHeight(900);
        // The area becomes the window around the editor, which is where the list floats. At 140
        // pixels high it shows only a small part of the 900 below it.
        QScrollArea area;
        area.setWidgetResizable(true);
        area.setWidget(echo.editor.get());
        area.resize(720, 140);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        auto *remote = echo.find<RemoteTextField>(u"remote_src"_s);
        QLineEdit *edit = stepFieldEdit(remote);
        QScrollBar *bar = area.verticalScrollBar();
        // Measured against the editor and not the area, so the value stays the same while the bar
        // moves.
        const int fieldTop = edit->mapTo(echo.editor.get(), QPoint(0, 0)).y();
        // The test later scrolls to 100 pixels past the field's top. With less room the bar would
        // stop early and the field would stay in sight.
        QVERIFY2(bar->maximum() >= fieldTop + 100, "the editor is too short to scroll its field away");
        // Puts the field's top 30 pixels below the upper edge of the area.
        bar->setValue(fieldTop - 30);
        focusField(edit);
        QVERIFY(remote->isListOpen());
        // Searched from the area, because the list belongs to the window and not to the field.
        auto *list = area.findChild<BatchSuggestionList *>();
        QVERIFY(list);
        // The place where the list should be: the field's lower left corner plus 2 pixels, in the
        // area's coordinates. It is worked out again on each call, so it follows the scrolling.
        const auto under = [&] { return edit->mapTo(&area, QPoint(0, edit->height() + 2)); };
        QCOMPARE(list->pos(), under());
        const QPoint before = list->pos();
        bar->setValue(fieldTop - 60);
        QTRY_COMPARE(list->pos(), under());
        // The bar went from fieldTop - 30 to fieldTop - 60, so the content, and the list with it,
        // moved down by 30 pixels.
        QCOMPARE(list->pos().y(), before.y() + 30);
        QVERIFY(remote->isListOpen());
        // Now the field's top is 100 pixels above the visible part, and a list under it would
        // point at nothing.
        bar->setValue(fieldTop + 100);
        QTRY_VERIFY(!remote->isListOpen());
        // Typing in the field (it keeps the focus) opens the list again, under the field.
        bar->setValue(fieldTop - 30);
        QTest::keyClicks(edit, u"g"_s);
        QVERIFY(remote->isListOpen());
        QCOMPARE(list->pos(), under());
        // setWidget made the area the owner of the editor, which the echo's unique_ptr also holds.
        // Taking it out leaves one owner, so it is deleted once.
        area.takeWidget();
    }

    // Every key goes through the echo and shows the step again. The very same line edit must still
    // be there afterwards, and a letter typed in the middle must not send the cursor to the end.
    void nameTypingKeepsFocus()
    {
        EditorEcho echo({ editorTestStep(BatchStepType::copyFolder, u"step1"_s) }, 0);
        auto *name = echo.find<QLineEdit>(u"stepNameField"_s);
        focusField(name);
        name->selectAll();
        QTest::keyClicks(name, u"Nightly "_s);
        QCOMPARE(echo.step().name, u"Nightly "_s);
        QCOMPARE(echo.find<QLineEdit>(u"stepNameField"_s), name);
        QVERIFY(name->hasFocus());
        // X goes in after "Nig", which gives "NigXhtly " and a cursor at 4. The blank at the end
        // is part of the name and is kept.
        name->setCursorPosition(3);
        QTest::keyClicks(name, u"X"_s);
        QCOMPARE(echo.step().name, u"NigXhtly "_s);
        QCOMPARE(name->cursorPosition(), 4);
    }

    // seconds is what the step holds at the end and shown what the field reads. An accepted number
    // is shown in its plain form; anything else stays visible as typed while the step keeps its
    // 10.
    void sleepDuration_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blanks around") << u" 30 "_s << 30 << u"30"_s;
        QTest::newRow("leading zero") << u"030"_s << 30 << u"30"_s;
        // Zero is not accepted as a duration, so the step stays at its default of 10.
        QTest::newRow("zero") << u"0"_s << 10 << u"0"_s;
        QTest::newRow("negative") << u"-5"_s << 10 << u"-5"_s;
        QTest::newRow("letters") << u"abc"_s << 10 << u"abc"_s;
    }
    void sleepDuration()
    {
        QFETCH(QString, typed);
        QFETCH(int, seconds);
        QFETCH(QString, shown);
        EditorEcho echo({ editorTestStep(BatchStepType::sleep, u"step1"_s) }, 0);
        auto *field = echo.find<QLineEdit>(u"sleepField"_s);
        QCOMPARE(field->text(), u"10"_s);
        focusField(field);
        field->selectAll();
        // The field is emptied first. The empty text is no number either, so the step still holds
        // 10 when the keys of the row begin.
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, typed);
        QCOMPARE(echo.step().sleepSeconds, seconds);
        QCOMPARE(field->text(), shown);
    }

    // The starting step has a, old, s3 and keep in its source and destination fields, so every
    // value that must not change can be told from one that was filled in.
    void browseFillsTheEndpoint_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expected"); // srcRemote, srcPath, dstRemote, dstPath, remote, path
        // For a local root the chosen path gets a leading slash, so data/in is stored as /data/in.
        // The drive root in the next row is treated alike.
        QTest::newRow("local source") << int(BatchStepType::copyFolder) << u"select_src"_s << u"/"_s << u"data/in"_s
                                      << QStringList { u"/"_s, u"/data/in"_s, u"s3"_s, u"keep"_s, {}, {} };
        QTest::newRow("drive root") << int(BatchStepType::copyFolder) << u"select_dst"_s << u"C:/"_s << u"data/in"_s
                                    << QStringList { u"a"_s, u"old"_s, u"C:/"_s, u"/data/in"_s, {}, {} };
        // A step with a single target fills remote and path; the source and destination fields
        // keep what they had.
        QTest::newRow("remote target") << int(BatchStepType::purge) << u"select_single"_s << u"gdrive"_s << u"tmp"_s
                                       << QStringList { u"a"_s, u"old"_s, u"s3"_s, u"keep"_s, u"gdrive"_s, u"tmp"_s };
        // One choice sets both remotes to b2, but only the source path. The new name in the
        // destination path stays "keep".
        QTest::newRow("rename copies the remote")
            << int(BatchStepType::rename) << u"select_rename"_s << u"b2"_s << u"docs/x.txt"_s
            << QStringList { u"b2"_s, u"docs/x.txt"_s, u"b2"_s, u"keep"_s, {}, {} };
    }
    void browseFillsTheEndpoint()
    {
        QFETCH(int, type);
        QFETCH(QString, button);
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QFETCH(QStringList, expected);
        BatchEditorStep step = editorTestStep(static_cast<BatchStepType>(type), u"step1"_s);
        step.srcRemote = u"a"_s;
        step.srcPath = u"old"_s;
        step.dstRemote = u"s3"_s;
        step.dstPath = u"keep"_s;
        int picks = 0;
        // The picker answers with the row's values without opening a window. It is a coroutine, as
        // the editor expects, and counts its calls.
        EditorEcho echo({ step }, 0, EditorTab::basic,
                        [&picks, remote, path](QWidget *) -> QCoro::Task<std::optional<std::pair<QString, QString>>> {
                            ++picks;
                            co_return std::make_pair(remote, path);
                        });
        echo.find<QPushButton>(button)->click();
        // The answer may arrive after click() has returned, so the test waits. One edit is
        // expected, which means that remote and path are stored together and not in two steps.
        QTRY_COMPARE(echo.edits, 1);
        QCOMPARE(picks, 1);
        const BatchEditorStep &now = echo.step();
        QCOMPARE((QStringList { now.srcRemote, now.srcPath, now.dstRemote, now.dstPath, now.remote, now.path }),
                 expected);
    }

    // An empty answer stands for a closed chooser; no edit may be sent, not even one that repeats
    // the old values.
    void browseCancelledChangesNothing()
    {
        EditorEcho echo(
            { editorTestStep(BatchStepType::copyFolder, u"step1"_s) }, 0, EditorTab::basic,
            [](QWidget *) -> QCoro::Task<std::optional<std::pair<QString, QString>>> { co_return std::nullopt; });
        echo.find<QPushButton>(u"select_src"_s)->click();
        // Time passes on purpose: a cancelled choice must change nothing.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(echo.edits, 0);
    }

    void chipToggles()
    {
        EditorEcho echo({ editorTestStep(BatchStepType::sync, u"step1"_s) }, 0, EditorTab::flags);
        // One chip for each flag the catalogue allows for a sync step. The three sync flags have
        // their own prefix and are counted apart.
        QCOMPARE(echo.editor->findChildren<QToolButton *>(QRegularExpression(u"^flagChip:"_s)).size(),
                 BatchCatalogue::operation(BatchStepType::sync).allowedFlags.size());
        QCOMPARE(echo.editor->findChildren<QToolButton *>(QRegularExpression(u"^syncChip:"_s)).size(), 3);
        // A click shows the step again, so the chip is looked up by name every time instead of
        // being kept in a variable.
        echo.find<QToolButton>(u"flagChip:--backup-dir"_s)->click();
        QCOMPARE(echo.step().flags, QStringList { u"--backup-dir"_s });
        QVERIFY(echo.find<QToolButton>(u"flagChip:--backup-dir"_s)->isChecked());
        echo.find<QToolButton>(u"flagChip:--checksum"_s)->click();
        QCOMPARE(echo.step().flags, (QStringList { u"--backup-dir"_s, u"--checksum"_s }));
        // A switch gets no value editor; a value flag one.
        QVERIFY(!echo.find<QLineEdit>(u"flagValue:--checksum"_s));
        auto *value = echo.find<QLineEdit>(u"flagValue:--backup-dir"_s);
        QVERIFY(value);
        // The placeholder names the kind of value the flag takes.
        QCOMPARE(value->placeholderText(), u"string"_s);
        focusField(value);
        QTest::keyClicks(value, u"  old  "_s);
        // Blanks around a flag's value are dropped before it is stored, unlike those in a name or
        // in the custom flags.
        QCOMPARE(echo.step().flagValues.value(u"--backup-dir"_s), u"old"_s);
        QVERIFY(value->hasFocus());
        // The sync chips write to syncFlags, and flags must stay as it was.
        echo.find<QToolButton>(u"syncChip:--delete-after"_s)->click();
        QCOMPARE(echo.step().syncFlags, QStringList { u"--delete-after"_s });
        QCOMPARE(echo.step().flags, (QStringList { u"--backup-dir"_s, u"--checksum"_s }));
        // Off and on again: the value went with the chip.
        echo.find<QToolButton>(u"flagChip:--backup-dir"_s)->click();
        QCOMPARE(echo.step().flags, QStringList { u"--checksum"_s });
        QVERIFY(!echo.step().flagValues.contains(u"--backup-dir"_s));
        echo.find<QToolButton>(u"flagChip:--backup-dir"_s)->click();
        QCOMPARE(echo.find<QLineEdit>(u"flagValue:--backup-dir"_s)->text(), QString());
    }

    // A step can hold a flag that its operation does not offer. Its chip is shown all the same,
    // because otherwise the user could neither see nor remove it.
    void chipOfAnotherOperationStaysVisible()
    {
        BatchEditorStep mkdir = editorTestStep(BatchStepType::mkdir, u"step1"_s);
        mkdir.flags = { u"--checksum"_s };
        EditorEcho echo({ mkdir }, 0, EditorTab::flags);
        const QList<QToolButton *> chips = echo.editor->findChildren<QToolButton *>(QRegularExpression(u"Chip:"_s));
        QCOMPARE(chips.size(), 1);
        QVERIFY(chips.at(0)->isChecked());
        chips.at(0)->click();
        QVERIFY(echo.step().flags.isEmpty());
        // The chip existed only because the flag was set, and with the flag gone no chip is left.
        // The list fetched before the click is not used again here.
        QVERIFY(echo.editor->findChildren<QToolButton *>(QRegularExpression(u"Chip:"_s)).isEmpty());
        QVERIFY(echo.find<QPlainTextEdit>(u"customFlagsField"_s));
    }

    void blankValuesStoredEmpty_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("field");
        QTest::newRow("flag value") << int(EditorTab::flags) << u"flagValue:--backup-dir"_s;
        QTest::newRow("transfers") << int(EditorTab::transfer) << u"transfersField"_s;
        QTest::newRow("max age") << int(EditorTab::filters) << u"maxAgeField"_s;
    }
    void blankValuesStoredEmpty()
    {
        QFETCH(int, tab);
        QFETCH(QString, field);
        // A step with a value in all three places, so that an entry which is not replaced would
        // show in the comparison.
        BatchEditorStep step = editorTestStep(BatchStepType::move, u"step1"_s);
        step.flags = { u"--backup-dir"_s };
        step.flagValues = { { u"--backup-dir"_s, u"old"_s } };
        step.transfers = u"4"_s;
        step.maxAge = u"30d"_s;
        EditorEcho echo({ step }, 0, static_cast<EditorTab>(tab));
        auto *edit = echo.find<QLineEdit>(field);
        focusField(edit);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, u"   "_s);
        const BatchEditorStep &now = echo.step();
        // The two branches follow different rules: flag values are trimmed, while the transfer and
        // filter fields store their text unchanged, blanks included.
        if (field.startsWith(u"flagValue"_s)) {
            // Trimmed, and the entry stays so that the missing value is counted.
            QVERIFY(now.flagValues.contains(u"--backup-dir"_s));
            QCOMPARE(now.flagValues.value(u"--backup-dir"_s), QString());
        } else {
            // Typed text as it is; a cleared field stores the empty text.
            QCOMPARE(field == u"transfersField"_s ? now.transfers : now.maxAge, u"   "_s);
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QCOMPARE(field == u"transfersField"_s ? now.transfers : now.maxAge, QString());
        }
    }

    // rclone has one bandwidth limit for every transfer: the step's limit field says the limit is shared.
    void bandwidthLimitSaysItIsShared()
    {
        EditorEcho echo({ editorTestStep(BatchStepType::move, u"step1"_s) }, 0, EditorTab::transfer);
        auto *limit = echo.find<QLineEdit>(u"bwLimitField"_s);
        QVERIFY(limit);
        // Compares with the entry from the localisation and not with a fixed sentence, so the
        // wording can change without touching this test.
        QCOMPARE(limit->toolTip(), AppLocalizations::of(limit)->batchBandwidthLimitShared());
    }

    // The blanks at both ends must survive, and the text box must stay the same object; replacing
    // it during typing would lose the cursor.
    void customFlagsAsTyped()
    {
        EditorEcho echo({ editorTestStep(BatchStepType::mkdir, u"step1"_s) }, 0, EditorTab::flags);
        auto *custom = echo.find<QPlainTextEdit>(u"customFlagsField"_s);
        custom->setFocus();
        QTest::keyClicks(custom, u" --retries 5 "_s);
        QCOMPARE(echo.step().customFlags, u" --retries 5 "_s);
        QCOMPARE(echo.find<QPlainTextEdit>(u"customFlagsField"_s), custom);
    }

    void errorPolicyCards()
    {
        // An operation that removes folders is used because its tab also has the leave-root box,
        // which a copy step lacks.
        BatchEditorStep rmdirs = editorTestStep(BatchStepType::rmdirs, u"step1"_s);
        EditorEcho echo({ rmdirs }, 0, EditorTab::errorPolicy);
        QVERIFY(echo.find<QRadioButton>(u"errorCard_stop"_s)->isChecked());
        QVERIFY(!echo.find<QLineEdit>(u"retryCountField"_s));
        echo.find<QRadioButton>(u"errorCard_retry"_s)->click();
        QCOMPARE(echo.step().errorPolicy, u"retry"_s);
        QVERIFY(echo.find<QRadioButton>(u"errorCard_retry"_s)->isChecked());
        QVERIFY(!echo.find<QRadioButton>(u"errorCard_stop"_s)->isChecked());
        auto *count = echo.find<QLineEdit>(u"retryCountField"_s);
        // The retry fields appear only with the retry card and start from the step's defaults, 3
        // tries and 30 seconds.
        QCOMPARE(count->text(), u"3"_s);
        QCOMPARE(echo.find<QLineEdit>(u"retryDelayField"_s)->text(), u"30"_s);
        focusField(count);
        count->selectAll();
        QTest::keyClicks(count, u"0"_s);
        // Zero is a valid number of retries, unlike a sleep of zero seconds.
        QCOMPARE(echo.step().retryCount, 0);
        count->selectAll();
        QTest::keyClicks(count, u"-1"_s);
        // A negative number is not stored: the step keeps the 0 from before, while the field goes
        // on showing what was typed.
        QCOMPARE(echo.step().retryCount, 0);
        QCOMPARE(count->text(), u"-1"_s);
        // A second tap keeps the card chosen.
        echo.find<QRadioButton>(u"errorCard_retry"_s)->click();
        QVERIFY(echo.find<QRadioButton>(u"errorCard_retry"_s)->isChecked());
        echo.find<QRadioButton>(u"errorCard_skip"_s)->click();
        QCOMPARE(echo.step().errorPolicy, u"skip"_s);
        QVERIFY(!echo.find<QLineEdit>(u"retryCountField"_s));
        // Leaving the retry card hides its fields but does not reset their values.
        QCOMPARE(echo.step().retryDelaySec, 30);
        auto *leaveRoot = echo.find<QCheckBox>(u"leaveRootCheck"_s);
        QVERIFY(leaveRoot->isChecked());
        leaveRoot->click();
        QCOMPARE(echo.step().leaveRoot, false);
        // The box has its own member in the step and must not add a flag to the list.
        QCOMPARE(echo.step().flags, QStringList {});
    }

    // The stored word has to match exactly. A word from an import such as "continue", or "Retry"
    // with a capital, selects no card instead of being taken for a similar one.
    void storedPolicyChoosesCard_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("card"); // empty: none chosen
        QTest::newRow("stop") << u"stop"_s << u"stop"_s;
        QTest::newRow("skip") << u"skip"_s << u"skip"_s;
        QTest::newRow("retry") << u"retry"_s << u"retry"_s;
        QTest::newRow("imported other word") << u"continue"_s << QString();
        QTest::newRow("other case") << u"Retry"_s << QString();
    }
    void storedPolicyChoosesCard()
    {
        QFETCH(QString, policy);
        QFETCH(QString, card);
        BatchEditorStep copy = editorTestStep(BatchStepType::copyFolder, u"step1"_s);
        copy.errorPolicy = policy;
        EditorEcho echo({ copy }, 0, EditorTab::errorPolicy);
        // All three cards are checked for each row, so a second chosen card would fail as well as
        // a missing one.
        for (const QString &each : { u"stop"_s, u"skip"_s, u"retry"_s })
            QCOMPARE(echo.find<QRadioButton>(u"errorCard_"_s + each)->isChecked(), each == card);
        QVERIFY(!echo.find<QCheckBox>(u"leaveRootCheck"_s));
    }

    void outputReferences()
    {
        EditorEcho echo(
            { editorTestStep(BatchStepType::mkdir, u"step1"_s), editorTestStep(BatchStepType::deleteFile, u"step2"_s) },
            0, EditorTab::output);
        QStringList references;
        for (QLabel *label : echo.editor->findChildren<QLabel *>(u"outputReference"_s))
            references << label->text();
        // The order counts too: the references are listed as the tab shows them, each with the
        // step's id and ready to paste into a later path.
        QCOMPARE(references,
                 (QStringList { u"{{step1.is_success}}"_s, u"{{step1.full_path}}"_s, u"{{step1.folder_name}}"_s,
                                u"{{step1.created_at}}"_s }));
        // Only the selection changes here, so show() is needed to bring the second step into the
        // editor. Deleting a file has no outputs, and a sentence takes the place of the list.
        echo.selected = 1;
        echo.show(EditorTab::output);
        QVERIFY(echo.editor->findChildren<QLabel *>(u"outputReference"_s).isEmpty());
        QCOMPARE(echo.find<QLabel>(u"noOutputs"_s)->text(), u"This operation does not produce output variables."_s);
    }

    // Either reason alone, a small width or the compact layout, is enough to stack the cards.
    void cardsStackWhenNarrowOrCompact_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("wide") << 720 << false << true;
        QTest::newRow("narrow") << 420 << false << false;
        QTest::newRow("wide but compact") << 720 << true << false;
    }
    void cardsStackWhenNarrowOrCompact()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        QFETCH(bool, sideBySide);
        EditorEcho echo({ editorTestStep(BatchStepType::copyFolder, u"step1"_s) }, 0);
        echo.editor->setCompactLayout(compact);
        echo.editor->resize(width, 700);
        auto *source = echo.find<QWidget>(u"card_src"_s);
        auto *destination = echo.find<QWidget>(u"card_dst"_s);
        // Equal tops mean side by side. The layout settles some time after the resize, hence the
        // wait; the next line then checks that the destination is on the right.
        QTRY_COMPARE(destination->y() == source->y(), sideBySide);
        QCOMPARE(destination->x() > source->x(), sideBySide);
        // The operation row follows the width alone.
        auto *chooser = echo.find<QWidget>(u"operationChooser"_s);
        auto *name = echo.find<QWidget>(u"stepNameField"_s);
        // The limit is 480 pixels, with 720 and 420 on either side of it. In the compact row the
        // cards are stacked, yet the name still stands to the right of the chooser.
        QTRY_COMPARE(name->x() > chooser->x(), width >= 480);
    }

    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light en") << false << u"en"_s;
        QTest::newRow("dark en") << true << u"en"_s;
        QTest::newRow("light de") << false << u"de"_s;
        QTest::newRow("dark de") << true << u"de"_s;
        QTest::newRow("light ja") << false << u"ja"_s;
        QTest::newRow("dark ja") << true << u"ja"_s;
    }
    void pictures()
    {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        const QString folder = qEnvironmentVariable("VANTREL_BATCH_EDITOR_SHOTS");
        // An ordinary run names no folder and stops here, before the language and the theme are
        // changed.
        if (folder.isEmpty())
            QSKIP("VANTREL_BATCH_EDITOR_SHOTS names no folder");
        QDir().mkpath(folder);
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        // The two steps are filled so that each tab has something to show: a reference to an
        // earlier output, s4 as a remote that is not configured, a flag that lacks its value, the
        // retry fields and an include filter.
        BatchEditorStep first = editorTestStep(BatchStepType::mkdir, u"step1"_s);
        first.remote = u"gdrive"_s;
        first.path = u"backup/{{current_date}}"_s;
        BatchEditorStep sync = editorTestStep(BatchStepType::sync, u"step2"_s);
        sync.srcRemote = u"gdrive"_s;
        sync.srcPath = u"{{step1.full_path}}"_s;
        sync.dstRemote = u"s4"_s;
        sync.dstPath = u"photos"_s;
        sync.flags = { u"--backup-dir"_s, u"--checksum"_s };
        sync.syncFlags = { u"--delete-after"_s };
        sync.errorPolicy = u"retry"_s;
        sync.include = u"*.jpg"_s;
        EditorEcho echo({ first, sync }, 1);
        echo.editor->resize(760, 640);
        const QList<std::pair<EditorTab, QString>> tabs {
            { EditorTab::basic, u"basic"_s },
            { EditorTab::flags, u"flags"_s },
            { EditorTab::transfer, u"transfer"_s },
            { EditorTab::filters, u"filters"_s },
            { EditorTab::errorPolicy, u"errorpolicy"_s },
            { EditorTab::output, u"output"_s },
        };
        for (const auto &[tab, name] : tabs) {
            echo.show(tab);
            // Lets the new tab finish its layout before it is drawn into the picture.
            QCoreApplication::processEvents();
            const QString file
                = folder + u"/"_s + name + u"_"_s + (dark ? u"dark_"_s : u"light_"_s) + language + u".png"_s;
            QVERIFY(echo.editor->grab().save(file));
        }
        // The remote list open under its field, and a narrow editor that stacks the cards.
        echo.show(EditorTab::basic);
        // The focus alone opens the list. The picture is taken of the whole editor, because the
        // list floats over the fields below.
        focusField(stepFieldEdit(echo.find<RemoteTextField>(u"remote_src"_s)));
        QCoreApplication::processEvents();
        QVERIFY(echo.editor->grab().save(folder + u"/basic_list_"_s + (dark ? u"dark_"_s : u"light_"_s) + language
                                         + u".png"_s));
        // Below 480 pixels the cards and the operation row are stacked, so the height is raised to
        // fit them.
        echo.editor->resize(420, 760);
        QCoreApplication::processEvents();
        QVERIFY(echo.editor->grab().save(folder + u"/basic_narrow_"_s + (dark ? u"dark_"_s : u"light_"_s) + language
                                         + u".png"_s));
        // The theme belongs to the application and not to the echo, so it is set back to light
        // English here.
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
    }
};

// This test has its own main and is a program of its own. The moc output is included below because
// the class is declared in this source file.
QTEST_MAIN(tst_BatchStepEditor)
#include "tst_BatchStepEditor.moc"
