#pragma once

#include "db/FilterPreset.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class CustomDialog;
class QListWidget;
class QStackedWidget;

// Asks for a preset's name ("filterPresetNameDialog"): the name trimmed, none when the dialog was
// closed without one. Save does nothing while the name is blank.
QCoro::Task<std::optional<QString>> askFilterPresetName(QWidget *parent);

// The saved presets, newest first, to choose one from; each row deletes its preset at once with its
// bin button ("deletePreset") and the list is read again. Opened through the dialog seam.
class FilterPresetListDialog
{
public:
    // The chosen preset; none when the dialog was closed without a choice.
    static QCoro::Task<std::optional<FilterPreset>> choose(QWidget *parent);
};
