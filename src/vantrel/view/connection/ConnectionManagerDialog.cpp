/*
 * Lists the embedded rclone and the external connections as cards, and lets the user connect to,
 * add, edit, delete or update them. The whole content is thrown away and made again by rebuild()
 * whenever the state behind it changes, so the cards hold no state of their own. The buttons start
 * coroutines that ask the controllers, wait, and rebuild at the end. The dialog can be closed and
 * deleted during such a wait, so the coroutines keep a QPointer to it and test it before they
 * touch the widgets again.
 */
#include "view/connection/ConnectionManagerDialog.h"

#include "controller/UsageDataCollector.h"
#include "controller/connection/ConnectionController.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/rc/API.h"
#include "controller/rc/ApiRequest.h"
#include "controller/rc/RcloneExecutable.h"
#include "controller/rc/RcloneProbe.h"
#include "controller/settings/SettingsController.h"
#include "db/BatchJob.h"
#include "db/Job.h"
#include "l10n/AppLocalizations.h"
#include "model/GetVersionResult.h"
#include "util/ViewRef.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"
#include "view/components/MessageBox.h"
#include "view/components/SharedDialogs.h"
#include "view/components/SnackBar.h"
#include "view/connection/NewConnectionDialog.h"

#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::Literals::StringLiterals;

namespace {

void managerLog(const QString &event)
{
    UsageDataCollector::instance().logEvent(event);
}

// Plain text, because names and addresses typed by the user are shown through it and must not be
// read as markup.
QLabel *managerLabel(const QString &text, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QFrame *connectionManagerDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The package manager's file lists are read on a pool thread. Made outside the coroutines that await it: a
// lambda's captures inside a co_await expression are destroyed twice by GCC 12.
QFuture<bool> updatedBySystemOffThread(const QString &executable)
{
    return QtConcurrent::run([executable] { return rcloneexecutable::isUpdatedBySystem(executable); });
}

// Connections are matched by display name alone. False when nothing is selected.
bool isSelectedName(const QString &displayName)
{
    const std::optional<ConnectionInfo> &selected = ConnectionController::instance().selectedConnection();
    return selected && selected->displayName == displayName;
}

} // namespace

ConnectionManagerDialog::ConnectionManagerDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"ConnectionManagerDialog"_s);
    setModal(true);
    // Within the screen's free area where that is lower (1280 x 800 at 125 %): the list scrolls.
    resize(QSize(500, 650).boundedTo(dialogRoom(parent)));
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(scroll);
    m_content = new QVBoxLayout(m_body);
    scroll->setWidget(m_body);
    outer->addWidget(scroll, 1);
    // The first content is built before the check is started, so the dialog can open without
    // waiting for the package manager; the check rebuilds it if its answer changes the embedded
    // card.
    rebuild();
    QCoro::connect(checkSelfUpdateOffer(), this, [] {});
}

// Returns at once, as open() does not block. The dialog deletes itself when closed, so nobody else
// may delete it or keep a bare pointer to it. Without a context it has no parent window.
void ConnectionManagerDialog::show(QWidget *context)
{
    managerLog(u"show_connection_manager_dlg"_s);
    auto *dialog = new ConnectionManagerDialog(context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void ConnectionManagerDialog::changeEvent(QEvent *event)
{
    // The texts are fixed when the widgets are made, so a new language needs new widgets.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QDialog::changeEvent(event);
}

// Callable at any time after the constructor has made m_content. Pointers to the old cards and
// buttons must not be used after it.
void ConnectionManagerDialog::rebuild()
{
    while (QLayoutItem *item = m_content->takeAt(0)) {
        // Deleted later, not here: a rebuild can come from a click on a button in this very
        // content, whose signal may still be running. The layout item belongs to the caller after
        // takeAt() and is deleted directly.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const AppLocalizations *texts = AppLocalizations::of(this);
    setWindowTitle(texts->rcloneConnections());
    ConnectionController &controller = ConnectionController::instance();

    auto *titleRow = new QHBoxLayout;
    // The title row sits in a widget of its own because the loop above deletes only the widgets
    // that m_content holds directly. Put in as a bare layout, its label and button would stay
    // behind as children of m_body after each rebuild.
    auto *titleBox = new QWidget(m_body);
    titleBox->setLayout(titleRow);
    titleRow->setContentsMargins(0, 0, 0, 0);
    QLabel *title = managerLabel(texts->rcloneConnections(), false, titleBox);
    QFont titleFont = title->font();
    titleFont.setPointSize(titleFont.pointSize() + 6);
    title->setFont(titleFont);
    titleRow->addWidget(title, 1);
    auto *closeIcon = new QPushButton(u"✕"_s, titleBox);
    closeIcon->setObjectName(u"closeIcon"_s);
    closeIcon->setFlat(true);
    connect(closeIcon, &QPushButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(closeIcon);
    m_content->addWidget(titleBox);

    // Without a selected connection both the line and its divider are left out.
    if (const std::optional<ConnectionInfo> &selected = controller.selectedConnection()) {
        QLabel *line = managerLabel(texts->selected() + u": "_s + selected->displayName, true, m_body);
        line->setObjectName(u"selectedLine"_s);
        m_content->addWidget(line);
        m_content->addWidget(connectionManagerDivider(m_body));
    }
    // No card before the controller knows an embedded connection.
    if (const std::optional<ConnectionInfo> &internal = controller.internalConnection())
        m_content->addWidget(embeddedCard(*internal, isSelectedName(internal->displayName)));
    m_content->addWidget(connectionManagerDivider(m_body));
    m_content->addWidget(managerLabel(texts->externalRcloneList(), true, m_body));
    // The cards follow the controller's order.
    for (const ConnectionInfo &connection : controller.connections())
        m_content->addWidget(externalCard(connection, isSelectedName(connection.displayName)));
    auto *add = new QPushButton(texts->newConnection(), m_body);
    add->setObjectName(u"newConnection"_s);
    connect(add, &QPushButton::clicked, this, [this] { QCoro::connect(newConnection(), this, [] {}); });
    m_content->addSpacing(10);
    m_content->addWidget(add);
    m_content->addStretch(1);
    auto *close = new QPushButton(texts->close(), m_body);
    close->setObjectName(u"closeButton"_s);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    m_content->addWidget(close);
}

// The card has three forms: a busy bar while an update runs, or else the version with a connect
// button, followed by the update button or by the note that the system updates rclone.
QWidget *ConnectionManagerDialog::embeddedCard(const ConnectionInfo &internal, bool selected)
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    auto *card = new QFrame(m_body);
    card->setObjectName(u"embeddedCard"_s);
    card->setFrameShape(QFrame::StyledPanel);
    card->setProperty("selectedCard", selected);
    card->setAutoFillBackground(selected);
    if (selected)
        card->setBackgroundRole(QPalette::AlternateBase);
    auto *layout = new QVBoxLayout(card);
    layout->addWidget(managerLabel(texts->embeddedRclone(), true, card));
    layout->addWidget(managerLabel(texts->address() + u": "_s + internal.remoteAddress, false, card));
    // Returning here leaves out the buttons, so neither a connect nor a second update can be
    // started from the card during the update.
    if (m_selfUpdating) {
        auto *busy = new QProgressBar(card);
        busy->setObjectName(u"selfUpdateProgress"_s);
        // An empty range makes the bar a busy indicator, as the update reports no progress.
        busy->setRange(0, 0);
        layout->addWidget(busy);
        return card;
    }
    layout->addWidget(managerLabel(u"Rclone "_s + texts->version() + u": "_s + internal.rcloneVersion, false, card));
    auto *row = new QHBoxLayout;
    // The order of the test matters: the selected connection is only dereferenced when this card
    // is the selected one, which means there is one. Being selected is not enough for "Connected"
    // here; the connection's own flag must be set too.
    const bool connected = selected && ConnectionController::instance().selectedConnection()->isConnected;
    auto *connectButton = new QPushButton(connected ? texts->connected() : texts->connect(), card);
    connectButton->setObjectName(u"embeddedConnect"_s);
    // The state is captured when the card is built, so the button follows a later change only
    // after a rebuild.
    connect(connectButton, &QPushButton::clicked, this, [this, connected] {
        if (!connected)
            QCoro::connect(connectEmbedded(), this, [] {});
    });
    row->addWidget(connectButton);
    // The update is offered only on a definite false. While the answer is not known, neither this
    // button nor the note below appears.
    if (m_rcloneUpdatedBySystem == false) {
        auto *update = new QPushButton(texts->selfUpdate(), card);
        update->setObjectName(u"selfUpdate"_s);
        connect(update, &QPushButton::clicked, this, [this] { QCoro::connect(selfUpdate(), this, [] {}); });
        row->addWidget(update);
    }
    layout->addLayout(row);
    if (m_rcloneUpdatedBySystem == true) {
        QLabel *bySystem = managerLabel(texts->rcloneUpdatedBySystem(), false, card);
        bySystem->setObjectName(u"rcloneUpdatedBySystem"_s);
        layout->addWidget(bySystem);
    }
    return card;
}

// The button names repeat on each card; the display name in the card's own object name tells them
// apart.
QWidget *ConnectionManagerDialog::externalCard(const ConnectionInfo &connection, bool selected)
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    auto *card = new QFrame(m_body);
    card->setObjectName(u"externalCard_"_s + connection.displayName);
    card->setFrameShape(QFrame::StyledPanel);
    card->setProperty("selectedCard", selected);
    card->setAutoFillBackground(selected);
    if (selected)
        card->setBackgroundRole(QPalette::AlternateBase);
    auto *layout = new QVBoxLayout(card);
    for (QLabel *label :
         { managerLabel(connection.displayName, true, card),
           managerLabel(texts->remoteAddress().remove(u'*') + u" : "_s + connection.remoteAddress, false, card),
           managerLabel(texts->userNameLabel() + u": "_s + connection.userName, false, card),
           managerLabel(u"Rclone "_s + texts->version() + u": "_s + connection.rcloneVersion, false, card) }) {
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
    }
    auto *row = new QHBoxLayout;
    // Unlike on the embedded card, being selected is enough for "Connected" here, and a click then
    // still runs the connection test again.
    auto *connectButton = new QPushButton(selected ? texts->connected() : texts->connect(), card);
    connectButton->setObjectName(u"connect"_s);
    connect(connectButton, &QPushButton::clicked, this,
            [this, connection] { QCoro::connect(connectExternal(connection), this, [] {}); });
    auto *edit = new QPushButton(texts->edit(), card);
    edit->setObjectName(u"edit"_s);
    connect(edit, &QPushButton::clicked, this,
            [this, connection] { QCoro::connect(editConnection(connection), this, [] {}); });
    auto *remove = new QPushButton(texts->delete_(), card);
    remove->setObjectName(u"delete"_s);
    connect(remove, &QPushButton::clicked, this,
            [this, connection] { QCoro::connect(deleteConnection(connection), this, [] {}); });
    row->addWidget(connectButton);
    row->addWidget(edit);
    row->addWidget(remove);
    layout->addLayout(row);
    return card;
}

void ConnectionManagerDialog::showNotice(const QString &title, const QString &message)
{
    SnackBar::show(this, title + u": "_s + message, 3000);
}

// A second test after the version: it calls a method that lists the remotes and passes on whether
// it was answered, without looking at the list itself.
QCoro::Task<bool> ConnectionManagerDialog::checkRemoteList(ConnectionInfo connection)
{
    const RcTarget target = ConnectionController::instance().rcTarget(connection);
    ApiCall call;
    call.url = target.url(u"config/listremotes"_s);
    call.body = "{}";
    call.headers = target.headers();
    call.disableSSLVerification = target.disableSSLVerification;
    const ApiResponse response = co_await ApiRequest::send(call);
    co_return response.answered;
}

// Opened on the main page's context, not on this dialog. Without a message of its own the general
// advice to check the connection is shown.
QCoro::Task<> ConnectionManagerDialog::showConnectionFailedDialog(std::optional<QString> errorMessage)
{
    managerLog(u"show_connection_failed_dlg"_s);
    const AppLocalizations *texts = AppLocalizations::of(nullptr);
    const QString message = errorMessage.value_or(texts->unableToConnectPleaseCheck());
    co_await showAlertDialog(texts->close(), message, shareddialogs::mainPageContext(), texts->connectionFailed());
}

// Tests in three steps, each needed for the next: the way the server asks for a login, the
// version, then the list of remotes. Only when all pass is the connection selected; a failure
// leaves the selection as it was.
QCoro::Task<> ConnectionManagerDialog::connectExternal(ConnectionInfo connection)
{
    QPointer<ConnectionManagerDialog> self(this);
    managerLog(u"click_connect_connection"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    // The texts are fetched before the first wait, while the dialog is certain to exist.
    const QString title = texts->connectionTest();
    const QString passed = texts->successfullyConnected();
    const QString failed = texts->failedToConnect();
    const QString notRclone = texts->connectionNoRcloneLogin(connection.remoteAddress);
    const QString refused = texts->connectionRefusedLogin();
    showLoadingDialog();
    // The saved login goes only to a server that asks for it the way rclone does.
    ConnectionController &controller = ConnectionController::instance();
    const rcloneprobe::LoginRequest login = co_await controller.checkExternalLogin(connection);
    // The controller decides this after the login check. Nothing with the saved login is sent
    // below when it says no, and the user learns whether something other than rclone answered.
    if (!controller.mayReceiveCredentials(connection)) {
        hideLoadingDialog();
        if (self)
            showNotice(title, failed);
        if (login == rcloneprobe::LoginRequest::otherAnswer)
            co_await showConnectionFailedDialog(notRclone);
        else
            co_await showConnectionFailedDialog();
        co_return;
    }
    const GetVersionResult result = co_await API::getVersion(connection);
    bool listed = false;
    if (result.connected())
        listed = co_await checkRemoteList(connection);
    // Comes before the test of self: only this call closes the loading dialog, so returning first
    // would leave it on the main page for good.
    hideLoadingDialog();
    if (!self)
        co_return;
    if (result.connected() && listed) {
        showNotice(title, passed);
        // The connection captured by the button may be older than the controller's by now, so the
        // current one is fetched and the fresh probe result is written into that copy before it is
        // selected.
        ConnectionInfo probed = ConnectionController::instance().currentOf(connection);
        result.applyTo(probed);
        ConnectionController::instance().setSelectedConnection(probed);
        rebuild();
        co_return;
    }
    showNotice(title, failed);
    // rclone answers 401 to a login it does not know: the user name or password is what to fix.
    if (result.statusCode == 401)
        co_await showConnectionFailedDialog(refused);
    else
        co_await showConnectionFailedDialog();
}

// Starts the embedded rclone when it is not running, then tests its version and its list of
// remotes as for an external one, and selects it when both pass.
QCoro::Task<> ConnectionManagerDialog::connectEmbedded()
{
    QPointer<ConnectionManagerDialog> self(this);
    managerLog(u"click_connect_connection"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const QString title = texts->connectionTest();
    const QString passed = texts->successfullyConnected();
    const QString failed = texts->failedToConnect();
    const QString listFailed = texts->unableToConnectPleaseCheck() + u"\n\n"_s + texts->tryUsingPassword();
    showLoadingDialog();
    EmbeddedRcloneManager &manager = EmbeddedRcloneManager::instance();
    ConnectionController &controller = ConnectionController::instance();
    const bool running = co_await manager.checkCurrentRcloneProcess();
    if (!running) {
        const SettingsState settings = SettingsController::instance().state();
        // With a folder "logs" and a name "rclone.log" this gives "logs/rclone.log" on Linux; with
        // no folder the name is used alone.
        const QString logFile = settings.rcloneLogFolder.isEmpty()
            ? settings.rcloneLogFileName
            : settings.rcloneLogFolder + QDir::separator() + settings.rcloneLogFileName;
        const RcloneStartResponse started = co_await manager.start(
            settings.localRcloneConfigLocation, settings.rcloneGlobalFlags, logFile, settings.localRcloneLocation,
            settings.rcloneLogEnabled, ::title(settings.rcloneLogLevel));
        // A start that fails is not reported here. The test goes on with the connection the
        // controller already has, and the version request decides the outcome.
        if (started.success) {
            const ConnectionInfo restarted = co_await manager.internalConnectionInfo();
            co_await controller.setInternalConnection(restarted);
        }
    }
    // Read only after the possible restart, so that the test uses the new address. It is a copy,
    // so the waits below cannot change it underneath.
    std::optional<ConnectionInfo> internal = controller.internalConnection();
    GetVersionResult result;
    bool listed = false;
    if (internal) {
        result = co_await API::getVersion(*internal, ViewRef(self.data()));
        if (result.connected())
            listed = co_await checkRemoteList(*internal);
    }
    // As in connectExternal(), closed before the test of self so that it cannot be left open.
    hideLoadingDialog();
    if (!self)
        co_return;
    if (!result.connected()) {
        showNotice(title, failed);
        co_await showConnectionFailedDialog();
        co_return;
    }
    // The version was answered but the list was not, so the message adds the advice to try a
    // password.
    if (!listed) {
        co_await showConnectionFailedDialog(listFailed);
        co_return;
    }
    showNotice(title, passed);
    // Fetched again because the controller's connection can have changed during the requests.
    internal = controller.internalConnection();
    if (internal)
        controller.setSelectedConnection(*internal);
    // The first rebuild shows the new selection at once, the second one the connected state after
    // the wait.
    rebuild();
    // Selecting probes the embedded rclone again; the card reads Connected once that verdict is in.
    co_await controller.waitForSelectionFollowUps();
    if (self)
        rebuild();
}

// The form saves through the callback, into the controller; here only the outcome matters, to know
// whether the list must be made again.
QCoro::Task<> ConnectionManagerDialog::newConnection()
{
    QPointer<ConnectionManagerDialog> self(this);
    managerLog(u"click_new_connection"_s);
    auto *dialog = new NewConnectionDialog(
        [](ConnectionInfo connection) { return ConnectionController::instance().addConnection(connection); },
        std::nullopt, this);
    QPointer<NewConnectionDialog> guard(dialog);
    const bool finished = co_await dialogseam::openAndWait(dialog);
    // The form is a child of this dialog and is destroyed with it, so the guard is tested before
    // the result is read.
    const bool saved = finished && guard && guard->result() == QDialog::Accepted;
    if (guard)
        guard->deleteLater();
    if (self && saved)
        rebuild();
}

// Differs from newConnection() in handing the form the existing connection. Saving goes through
// the same addConnection().
QCoro::Task<> ConnectionManagerDialog::editConnection(ConnectionInfo connection)
{
    QPointer<ConnectionManagerDialog> self(this);
    managerLog(u"click_edit_connection"_s);
    auto *dialog = new NewConnectionDialog(
        [](ConnectionInfo added) { return ConnectionController::instance().addConnection(added); }, connection, this);
    QPointer<NewConnectionDialog> guard(dialog);
    const bool finished = co_await dialogseam::openAndWait(dialog);
    const bool saved = finished && guard && guard->result() == QDialog::Accepted;
    if (guard)
        guard->deleteLater();
    if (self && saved)
        rebuild();
}

// Deletes nothing until the connection is known not to be the selected one, both kinds of jobs
// have been counted and the user has confirmed.
QCoro::Task<> ConnectionManagerDialog::deleteConnection(ConnectionInfo connection)
{
    QPointer<ConnectionManagerDialog> self(this);
    managerLog(u"click_delete_connection"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    // The selected connection is in use, so the user must select another one first.
    if (isSelectedName(connection.displayName)) {
        co_await showAlertDialog(u"OK"_s, texts->cannotDeleteSelectedConnection(), shareddialogs::mainPageContext(),
                                 texts->error());
        co_return;
    }
    // The saved jobs and the batch jobs of a connection go with it: the user is told how many of each
    // before anything is deleted. When either cannot be read that number is unknown, and a question with a
    // count of 0 would delete what it never named: nothing is deleted then.
    int jobCount = 0;
    const DbResult<QList<Job>> jobs = co_await Job::getAll();
    if (jobs) {
        for (const Job &job : jobs.value()) {
            // Jobs are tied to a connection by its display name. A job without one counts as
            // having an empty name.
            if (job.get(Job::connectionName).value_or(QString()) == connection.displayName)
                ++jobCount;
        }
    }
    const DbResult<QList<BatchJob>> batchJobs = co_await BatchJob::getByConnectionName(connection.displayName);
    // The 0 for a failed read never reaches the question, because the test of both results below
    // returns first.
    const qsizetype batchJobCount = batchJobs ? batchJobs.value().size() : 0;
    if (!self)
        co_return;
    if (!jobs || !batchJobs) {
        co_await MessageBox::warning(this, texts->error(),
                                     texts->deleteConnectionJobsUnreadable(connection.displayName));
        co_return;
    }
    const QString question = texts->deleteConnectionConfirm(jobCount, connection.displayName) + u' '
        + texts->deleteConnectionBatchJobs(batchJobCount);
    const QStringList buttons { texts->cancel(), texts->delete_() };
    const int choice = co_await MessageBox::choice(this, texts->delete_(), question, buttons, 0);
    // The index follows the order of the buttons: 0 is Cancel and 1 is Delete. Any answer but 1
    // leaves everything as it is.
    if (!self || choice != 1)
        co_return;
    co_await ConnectionController::instance().removeConnection(connection);
    if (self)
        rebuild();
}

// Works out which program would be replaced, makes sure the system does not look after it, asks
// the user, and only then updates.
QCoro::Task<> ConnectionManagerDialog::selfUpdate()
{
    QPointer<ConnectionManagerDialog> self(this);
    managerLog(u"click_self_update"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const QString rclonePath = SettingsController::instance().state().localRcloneLocation;
    const QString executable = co_await EmbeddedRcloneManager::getRcloneExecutablePath(rclonePath);
    if (!self)
        co_return;
    // The location may have changed since the card was built: the program that would be replaced decides.
    QFuture<bool> check = updatedBySystemOffThread(executable);
    const bool bySystem = co_await check;
    if (!self)
        co_return;
    // The card's offer was out of date: the rebuild puts the note in place of the button, and
    // nothing is updated.
    if (bySystem) {
        m_rcloneUpdatedBySystem = true;
        rebuild();
        co_return;
    }
    // The question names the resolved program, so the user sees which file is about to change; the
    // update itself is given the location from the settings.
    const QString question = texts->areYouSureYouWantToUpdateRclone() + u"\n\n"_s + executable + u"\n\n\n"_s
        + texts->thisWillStopAllActiveTransfers();
    const QStringList updateButtons { texts->cancel(), texts->proceed() };
    // The update stops every transfer: Cancel is the default.
    const int choice = co_await MessageBox::choice(this, texts->confirmSelfUpdate(), question, updateButtons, 0);
    if (!self || choice != 1)
        co_return;
    // Set before the wait and followed by a rebuild, so that the card shows the busy bar for as
    // long as the update runs.
    m_selfUpdating = true;
    rebuild();
    int status = -4;
    status = co_await EmbeddedRcloneManager::instance().selfUpdate(rclonePath);
    if (!self)
        co_return;
    // Cleared for a success and a failure alike, or the card would keep its busy bar and never get
    // its buttons back.
    m_selfUpdating = false;
    rebuild();
    // Status 0 is a success; any other value is put into the failure text, so that a status of 1
    // is shown as 1.
    const QString message = status == 0 ? texts->rcloneSelfUpdateSucceeded() : texts->rcloneSelfUpdateFailed(status);
    co_await showAlertDialog(texts->ok(), message, shareddialogs::mainPageContext(), QString());
}

// Started by the constructor, it runs on its own and fills in the embedded card later. The package
// manager's files are read on a pool thread, so the dialog stays responsive meanwhile.
QCoro::Task<> ConnectionManagerDialog::checkSelfUpdateOffer()
{
    QPointer<ConnectionManagerDialog> self(this);
    const QString executable = EmbeddedRcloneManager::resolveRcloneExecutablePath(
        SettingsController::instance().state().localRcloneLocation);
    QFuture<bool> check = updatedBySystemOffThread(executable);
    const bool bySystem = co_await check;
    // An unchanged answer needs no rebuild, which would throw away all the cards for nothing.
    if (!self || m_rcloneUpdatedBySystem == bySystem)
        co_return;
    m_rcloneUpdatedBySystem = bySystem;
    rebuild();
}
