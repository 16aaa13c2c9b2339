/*
 * Builds sample widgets and dialogs for each row of language and theme, and passes each through
 * save to lookshots::take under a name made of the piece and the row. The locale and the theme are
 * applied before a widget is made, because the texts are read while the widgets are built. The
 * tooltip also needs the event loop to run before the panel is pictured. The language, the main
 * page and the log are shared by the whole process, so gallery resets them at its end. The test
 * body compares nothing itself; it exercises building, showing and laying out.
 */
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/FileItem.h"
#include "support/LookShots.h"
#include "support/ViewTestWorld.h"
#include "util/AppLog.h"
#include "util/FileSizeFormatter.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomContainerInDlg.h"
#include "view/components/CustomDialog.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/CustomIconButton.h"
#include "view/components/CustomIconTextButton.h"
#include "view/components/CustomMainMenuButton.h"
#include "view/components/CustomMenuItem.h"
#include "view/components/CustomTabItem.h"
#include "view/components/DatePickerField.h"
#include "view/components/FileDisplay.h"
#include "view/components/HoverItemContent.h"
#include "view/components/HoverTooltip.h"
#include "view/components/LogView.h"
#include "view/components/SharedDialogs.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// A gallery of the shared components and dialogs in the light and dark themes and in English, German
// and Japanese. Every piece is built and laid out; with VANTREL_LOOK_SHOTS naming a folder, each is also
// saved there as a PNG to be looked at (run under Xvfb or offscreen).
class tst_LookGallery : public QObject
{
    Q_OBJECT

    QString m_folder;

    // adjustSize replaces the size the caller gave with one taken from the size hint, so a piece
    // is pictured at the size its content asks for.
    void save(QWidget *widget, const QString &name)
    {
        widget->adjustSize();
        widget->ensurePolished();
        lookshots::take(widget, m_folder, name, QSize(10, 10));
    }

    // Gives a widget its hovered look by handing it an enter event directly, with no real pointer.
    // sendEvent delivers before it returns and does not take the event over, so an event on the
    // stack is enough.
    static void hover(QWidget *widget)
    {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(widget, &enter);
    }

    // Returns a panel without a parent, so the caller must delete it; the widgets in its layouts
    // go with it. The labels are fetched here, so the locale must be set first.
    QWidget *componentsPanel()
    {
        const AppLocalizations *texts = AppLocalizations::of(nullptr);
        auto *panel = new QWidget;
        panel->setAutoFillBackground(true);
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(10);

        auto row = [column] {
            auto *line = new QHBoxLayout;
            line->setSpacing(10);
            column->addLayout(line);
            return line;
        };

        auto *buttons = row();
        buttons->addWidget(new CustomFilledButton(texts->ok(), [] {}));
        buttons->addWidget(new CustomFilledButton(
            texts->cancel(), [] {}, false));
        auto *text = new QPushButton(texts->close());
        // A dynamic property can be selected on by a style sheet. It is set before the button is
        // first polished; set later, it would need another polish to take effect.
        text->setProperty("role", u"textButton"_s);
        buttons->addWidget(text);
        const QIcon close = AppIcons::icon(u"close"_s, Qt::black);
        const QIcon folder = AppIcons::icon(u"folder"_s, Qt::black);
        buttons->addWidget(new CustomIconButton({ close, [] {}, {}, false }));
        auto *hovered = new CustomIconButton({ close, [] {}, {}, false });
        hover(hovered);
        buttons->addWidget(hovered);
        buttons->addWidget(new CustomIconButton({ close, [] {}, {}, true }));
        buttons->addWidget(new CustomContainerIconButton(
            { AppIcons::icon(u"arrow_down"_s, Qt::black), [] {}, {}, false }, texts->select(), false));
        auto *hoveredLabel = new CustomContainerIconButton({ folder, [] {}, {}, false }, texts->select(), true);
        hover(hoveredLabel);
        buttons->addWidget(hoveredLabel);
        buttons->addStretch();

        auto *menu = row();
        menu->setSpacing(0);
        menu->addWidget(new CustomMainMenuButton(folder, texts->newWindow(), [] {}));
        auto *menuHovered = new CustomMainMenuButton(
            AppIcons::icon(u"arrow_up"_s, Qt::black), texts->help(), [] {}, true);
        hover(menuHovered);
        menu->addSpacing(8);
        menu->addWidget(menuHovered);
        menu->addSpacing(8);
        menu->addWidget(new CustomIconTextButton(folder, texts->select(), [] {}));
        menu->addStretch();

        auto *strip = new QWidget;
        strip->setAutoFillBackground(true);
        strip->setBackgroundRole(QPalette::Highlight);
        auto *stripLayout = new QHBoxLayout(strip);
        stripLayout->setContentsMargins(0, 0, 0, 0);
        stripLayout->setSpacing(0);
        const QStringList names { texts->home(), texts->layout(), texts->help(), texts->generalSettings() };
        for (int i = 0; i < names.size(); ++i) {
            // The width follows the translated text in the default font plus 50 pixels: a label 70
            // pixels wide gets 120, and a longer translation gets more.
            const int width = QFontMetrics(QFont()).horizontalAdvance(names[i]) + 50;
            auto *item = new CustomMenuItem(
                names[i], i == 1, [] {}, width);
            if (i == 2)
                hover(item);
            stripLayout->addWidget(item);
        }
        stripLayout->addStretch();
        column->addWidget(strip);

        auto *tabs = new QHBoxLayout;
        tabs->setSpacing(0);
        const QStringList tabNames { u"Local"_s, u"Documents"_s, u"photos-2024"_s, u"backup:remote/long/path/name"_s,
                                     u"Dropbox"_s };
        for (int i = 0; i < tabNames.size(); ++i) {
            // selectedIndex is the same for every tab while selected is worked out separately, so
            // the two must name the same tab, here number 2. The long remote name gets the same
            // width of 130 as the short ones.
            CustomTabItem::Options options;
            options.label = tabNames[i];
            options.index = i;
            options.selectedIndex = 2;
            options.selected = i == 2;
            options.closable = i != 0;
            options.width = 130;
            options.icon = AppIcons::icon(i == 0 ? u"folder"_s : u"file_clip"_s, QColor(0x9E, 0x9E, 0x9E));
            tabs->addWidget(new CustomTabItem(options));
        }
        tabs->addStretch();
        column->addLayout(tabs);

        auto *details = row();
        auto *popup = new QWidget;
        auto *popupLayout = new QVBoxLayout(popup);
        popupLayout->setContentsMargins(0, 0, 0, 0);
        popupLayout->setSpacing(0);
        popupLayout->addWidget(
            new HoverableItemContent(AppIcons::pixmap(u"folder"_s, 25, QColor(0xFB, 0xC0, 0x2D)), u"gdrive"_s));
        auto *hoveredItem = new HoverableItemContent(AppIcons::pixmap(u"image"_s, 25, Qt::gray), u"photos"_s);
        hover(hoveredItem);
        popupLayout->addWidget(hoveredItem);
        details->addWidget(new CustomContainerInDlg(popup, { 220, std::nullopt, QMargins(8, 8, 8, 8), std::nullopt }));

        auto *field = new DatePickerField({});
        field->setPlaceholderText(u"MM/dd/yyyy"_s);
        field->setText(DatePickerField::formatDate(QDate(2024, 3, 5)));
        field->setFixedWidth(150);
        details->addWidget(field, 0, Qt::AlignTop);

        auto *files = new QWidget;
        auto *grid = new QGridLayout(files);
        grid->setContentsMargins(0, 0, 0, 0);
        // A size of -1 marks a folder. The files cover 1.5 units at two scales (1536 is 1.5 times
        // 1024), a very large size and one below a single byte. The 1024.0 makes the large product
        // a double; 1024 to the fourth power would overflow an int.
        const QList<std::pair<QString, double>> samples { { u".."_s, -1 },
                                                          { u"Projects"_s, -1 },
                                                          { u"report.pdf"_s, 1536 },
                                                          { u"photo.jpg"_s, 1.5 * 1024 * 1024 },
                                                          { u"slides.pptx"_s, 1024.0 * 1024 * 1024 * 1024 },
                                                          { u"setup.exe"_s, 0.5 } };
        int line = 0;
        for (const auto &[name, size] : samples) {
            FileItem item;
            item.Name = name;
            item.IsDir = size < 0;
            auto *icon = new QLabel;
            icon->setPixmap(getDisplayIcon(item).pixmap(20, 20));
            grid->addWidget(icon, line, 0);
            grid->addWidget(new QLabel(name), line, 1);
            // For report.pdf the dot is at 6, so the type is looked up for pdf. Without a dot
            // lastIndexOf gives -1 and mid(0) is the whole name. Folders such as .. and Projects
            // take the first branch and skip the lookup.
            const qsizetype dot = name.lastIndexOf(u'.');
            const QString type = item.IsDir ? u"Folder"_s : getDisplayFileType(name.mid(dot + 1), {}).value_or(u"-"_s);
            grid->addWidget(new QLabel(type), line, 2);
            grid->addWidget(new QLabel(item.IsDir ? QString() : FileSizeFormatter::readableFileSize(size)), line, 3);
            ++line;
        }
        details->addWidget(files);
        details->addStretch();

        auto *tipRow = row();
        // The host has no layout, so the tip is placed by move, and the fixed size keeps room in
        // the row that the host would not ask for by itself.
        auto *tipHost = new QWidget;
        tipHost->setFixedSize(200, 70);
        auto *tip = new RootOverlayHoverTooltip(new CustomIconButton({ close, [] {}, {}, false }), texts->cancel(), 0,
                                                tipHost);
        tip->move(80, 36);
        hover(tip);
        tipRow->addWidget(tipHost);
        tipRow->addStretch();
        return panel;
    }

private Q_SLOTS:
    // Runs once before the first row: the fonts have to be registered before text is measured or
    // drawn.
    void initTestCase()
    {
        m_folder = lookshots::folder();
        registerAppFonts();
    }

    void gallery_data() { lookshots::addLanguageThemeRows(); }

    // Each row makes a full set of pictures. Local objects are destroyed in reverse order, so the
    // world, declared first, outlasts the page and the panel.
    void gallery()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        ViewTestWorld world;
        InterfaceLanguage::instance().setLocale(language);
        const QLocale locale(language);
        applyAppTheme(createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, locale));
        // For the language de in the dark theme this gives -de-dark, so the panel is named
        // components-de-dark and the rows keep their pictures apart.
        const QString suffix = u'-' + language + (dark ? u"-dark"_s : u"-light"_s);

        QWidget page;
        page.resize(900, 600);
        ViewRef::setMainPage(&page);

        std::unique_ptr<QWidget> panel(componentsPanel());
        panel->resize(900, panel->sizeHint().height());
        panel->show();
        // The tooltip shows after its (zero) delay in the panel's window.
        // Pictures only: the paints that follow the change settle before the picture.
        QTest::qWait(20);
        save(panel.get(), u"components"_s + suffix);

        const AppLocalizations *texts = AppLocalizations::of(nullptr);
        // The text holds a tag and quotation marks, so the pictures show whether a dialog prints
        // an error as it stands or takes it for markup.
        const QString rcloneError = u"Failed to copy: couldn't list directory: 401 Unauthorized <html> "
                                    u"{\"error\":\"invalid_grant\"}"_s;
        std::vector<std::pair<QString, QDialog *>> dialogs;
        dialogs.emplace_back(u"choice"_s,
                             shareddialogs::makeChoiceDialog(texts->featureComing(), texts->featureComingDescription(),
                                                             { ButtonAction::closing(texts->ok(), true),
                                                               ButtonAction::closing(texts->cancel(), false) },
                                                             true, &page));
        dialogs.emplace_back(u"message"_s, shareddialogs::makeMessageDialog(texts->notice(), rcloneError, &page));
        dialogs.emplace_back(u"alert"_s,
                             shareddialogs::makeAlertDialog(texts->close(), rcloneError, texts->notice(), {}, &page));
        dialogs.emplace_back(u"networkError"_s,
                             shareddialogs::makeNetworkErrorDialog(u"Network Error"_s, rcloneError, &page));
        // The address is shared state: it is set for the making of this one dialog and emptied
        // right after.
        shareddialogs::setSetupGuideAddress(u"https://example.invalid/guide"_s);
        dialogs.emplace_back(u"tooManyOpenFiles"_s, shareddialogs::makeTooManyOpenFilesDialog(&page));
        shareddialogs::setSetupGuideAddress({});
        dialogs.emplace_back(u"dropbox"_s,
                             shareddialogs::makeDropboxDotFileDialog(u"upload .DS_Store: disallowed_name"_s, &page));
        // "Error: " stands before the first code and has the base colour; 31, 33 and 32 are the
        // terminal codes for red, yellow and green, and 0 returns to the base colour.
        AnsiParser parser(dark, AppTheme::current().onSecondary);
        const QString esc(QChar(0x1B));
        parser.parse(u"Error: "_s + esc + u"[31mcopy failed"_s + esc + u"[0m\n"_s + esc + u"[33mretrying"_s + esc
                     + u"[0m "_s + esc + u"[32mdone"_s + esc + u"[0m"_s);
        dialogs.emplace_back(u"richText"_s, shareddialogs::makeRichTextDialog(parser.spans, &page));
        dialogs.emplace_back(u"loading"_s, shareddialogs::makeLoadingDialog(&page));
        // Emptied first so that entries from earlier work stay out of the picture; the new
        // entries, one for each level, are written before the dialog is made.
        AppLogger::instance().clear();
        for (const QString &level : AppLogger::levels())
            appLog(level, u"A "_s + level + u" entry of the application log"_s);
        dialogs.emplace_back(u"logView"_s, makeLogViewDialog(&page));
        for (auto &[name, dialog] : dialogs) {
            dialog->show();
            save(dialog, name + suffix);
            delete dialog;
        }
        AppLogger::instance().clear();
        // This has to come before the row ends, or the main page would refer to a destroyed
        // widget.
        ViewRef::setMainPage(nullptr);
        InterfaceLanguage::instance().setLocale(u"en"_s);
    }
};

QTEST_MAIN(tst_LookGallery)
#include "tst_LookGallery.moc"
