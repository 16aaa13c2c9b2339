/*
 * Fetches rclone's mount options for the selected connection and keeps the last good answer, with
 * defaults to fall back on until there is one.
 */
#include "controller/mounts/MountController.h"

#include "controller/rc/API.h"

#include <QJsonObject>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

MountController &MountController::instance()
{
    static MountController *const controller = new MountController;
    return *controller;
}

QCoro::Task<> MountController::init()
{
    co_await fetchMountOptions();
}

QCoro::Task<> MountController::fetchMountOptions()
{
    const QJsonObject answer = co_await API::fetchMountOptions();
    // An empty answer is a refusal or no answer at all: keep what we had.
    if (answer.isEmpty())
        co_return;
    m_mountOptions = MountOptions::fromJson(answer);
    const QJsonObject main = answer.value(u"main"_s).toObject();
    const QStringList names = main.keys();
    // An answer without a "main" object leaves this set empty, which looks the same as before any
    // fetch.
    m_globalOptionNames = QSet<QString>(names.begin(), names.end());
}

const MountOptions &MountController::mountOptions() const
{
    static const MountOptions fallback = MountOptions::fromJson(QJsonObject {});
    // After a successful fetch this refers to the member, which the next fetch overwrites; copy
    // the options to keep them fixed.
    return m_mountOptions ? *m_mountOptions : fallback;
}
