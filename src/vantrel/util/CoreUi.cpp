/*
 * Routes requests for dialogs, snack bars and pickers to the installed implementation, or to a
 * silent stand-by that shows nothing. Each guarded show function sets its open flag and hands the
 * implementation a callback that clears it; until that callback runs, further requests of the same
 * kind are dropped. The flags are shared by the whole process without a lock.
 */
#include "util/CoreUi.h"

namespace {

class SilentCoreUi final : public CoreUi
{
public:
    void openNetworkErrorDialog(const ViewRef &, const QString &, const QString &,
                                std::function<void()> closed) override
    {
        closed();
    }
    void openTooManyOpenFilesDialog(std::function<void()> closed) override { closed(); }
};

CoreUi *g_installed = nullptr;
bool g_networkErrorOpen = false;
bool g_tooManyFilesOpen = false;
bool g_dropboxOpen = false;

} // namespace

CoreUi::~CoreUi() = default;

CoreUi &CoreUi::instance()
{
    static SilentCoreUi silent;
    return g_installed ? *g_installed : silent;
}

void CoreUi::install(CoreUi *ui)
{
    g_installed = ui;
    // A dialog opened through the previous implementation may never report its end, and a flag
    // left set would block that kind from then on.
    g_networkErrorOpen = false;
    g_tooManyFilesOpen = false;
    g_dropboxOpen = false;
}

void CoreUi::openDropboxDotFileDialog(const ViewRef &, const QString &, std::function<void()> closed)
{
    closed();
}

void CoreUi::showSnackBar(const QString &, int)
{
}

void CoreUi::showSnackBarIn(const ViewRef &, const QString &, int)
{
}

void CoreUi::closeTopRoute(const ViewRef &)
{
}

QCoro::Task<QList<PickedFile>> CoreUi::pickFiles(ViewRef, QString)
{
    co_return QList<PickedFile> {};
}

QCoro::Task<QString> CoreUi::pickFolder(ViewRef)
{
    co_return QString();
}

void CoreUi::showNetworkErrorDialog(const ViewRef &ref, const QString &message, const QString &title)
{
    if (g_networkErrorOpen)
        return;
    // Set before the call, because the silent implementation runs closed() inside it: set
    // afterwards, the flag would stay true with nothing open.
    g_networkErrorOpen = true;
    // The title and the message change places between the two signatures.
    instance().openNetworkErrorDialog(ref, title, message, [] { g_networkErrorOpen = false; });
}

void CoreUi::showTooManyOpenFilesDialog()
{
    if (ViewRef::mainPage().isNone() || g_tooManyFilesOpen)
        return;
    g_tooManyFilesOpen = true;
    instance().openTooManyOpenFilesDialog([] { g_tooManyFilesOpen = false; });
}

void CoreUi::showDropboxDotFileDialog(const ViewRef &ref, const QString &lastError)
{
    if (g_dropboxOpen)
        return;
    g_dropboxOpen = true;
    instance().openDropboxDotFileDialog(ref, lastError, [] { g_dropboxOpen = false; });
}

bool CoreUi::isDropboxDotFileDialogOpen()
{
    return g_dropboxOpen;
}

bool CoreUi::isNetworkErrorDialogOpen()
{
    return g_networkErrorOpen;
}

bool CoreUi::isTooManyOpenFilesDialogOpen()
{
    return g_tooManyFilesOpen;
}
