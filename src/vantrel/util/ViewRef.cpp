/*
 * Keeps the main page in one process-wide QPointer, so a destroyed page yields the none reference.
 */
#include "util/ViewRef.h"

namespace {

QPointer<QObject> &mainPageSlot()
{
    static QPointer<QObject> slot;
    return slot;
}

} // namespace

ViewRef ViewRef::mainPage()
{
    QObject *page = mainPageSlot().data();
    return page ? ViewRef(page) : ViewRef();
}

void ViewRef::setMainPage(QObject *mainPage)
{
    mainPageSlot() = mainPage;
}
