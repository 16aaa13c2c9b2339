#pragma once

#include "controller/notify/NoticeUi.h"
#include "db/DbJobGroupInfo.h"
#include "db/DbTransferredItem.h"

#include <QList>

#include <optional>

class QDialog;
class QWidget;

// "Job details": a saved job group's information rows and the table of its transferred files, or
// "Job group information not found" without a group; one "Close" button ("closeButton").
QDialog *makeJobGroupInfoDialog(const std::optional<DbJobGroupInfo> &group, const QList<DbTransferredItem> &items,
                                QWidget *parent);
// Opens it on the context (the main page when none) and returns at once; several may be open.
void showJobGroupInfoDialog(QWidget *context, std::optional<DbJobGroupInfo> group, QList<DbTransferredItem> items);

// The GUI's NoticeUi: a notification's job details open on the main page. Installed at the GUI wiring point
// (installGuiHooks).
class GuiNoticeUi final : public NoticeUi
{
public:
    void showJobGroupInfoDialog(std::optional<DbJobGroupInfo> group, QList<DbTransferredItem> items) override
    {
        ::showJobGroupInfoDialog(nullptr, std::move(group), std::move(items));
    }
};
