#pragma once

// For GUI tests only (they link the GUI library): header-only, so the shared fixtures stay free of
// widgets.

#include "app/GuiHooks.h"
#include "support/TestWorld.h"
#include "view/components/DialogSeam.h"
#include "view/components/FilePicker.h"
#include "view/components/MessageBox.h"

#include <QTest>

// The test world of a view: TestWorld, the dialog seams in test mode (no message box or picker is
// shown; each takes the answer the test queued with MessageBox::setNextAnswer / setNextChoice or
// FilePicker::setNextResult; a dialog of our own takes the action queued with
// dialogseam::queueDialogAction), and the GUI's own hooks (ShellViews, TrayHooks, ...)
// empty, as resetGuiHooks() leaves them.
//
// A dialog that finds no answer fails the running test at once and answers as closed, rather than
// waiting for a click. An answer still queued when the world ends fails the test too: the dialog it
// was meant for never came.
class ViewTestWorld : public TestWorld
{
public:
    ViewTestWorld()
        : ViewTestWorld(Options {})
    {
    }

    explicit ViewTestWorld(const Options &options)
        : TestWorld(options)
    {
        resetGuiHooks();
        dialogseam::setTestMode([](const QString &problem) { QTest::qFail(qPrintable(problem), __FILE__, __LINE__); });
    }

    ~ViewTestWorld() override
    {
        const int left
            = MessageBox::pendingAnswers() + FilePicker::pendingResults() + dialogseam::pendingDialogActions();
        if (left > 0 && !QTest::currentTestFailed()) {
            QTest::qFail(qPrintable(QString::number(left) + QStringLiteral(" queued dialog answers were not taken")),
                         __FILE__, __LINE__);
        }
        dialogseam::setTestMode({});
        resetGuiHooks();
    }
};
