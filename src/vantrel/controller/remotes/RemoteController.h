#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

// The explorer's shortcuts around remotes: whether a name is taken, and an alias made in one step.
// Holds no state; UI thread only.
class RemoteController : public QObject
{
    Q_OBJECT

public:
    static RemoteController &instance();

    bool remoteNameExists(const QString &name) const;
    // Creates the alias remote (spaces of the name become "_") pointing at the folder of the remote;
    // false for a taken name, a catalogue without the alias backend or a refusal by rclone.
    QCoro::Task<bool> createAlias(QString aliasName, QString path, QString remoteName);

private:
    RemoteController() = default;
};
