#include "util/Global.h"

#include "util/comm/CommClient.h"
#include "util/comm/CommServer.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int commKeyLength = 32;

QString &tempFolderPath()
{
    static QString path;
    return path;
}

} // namespace

CommServer &Global::commServer()
{
    static CommServer *server = new CommServer(commPort);
    return *server;
}

CommClient &Global::commClient()
{
    static CommClient *client = new CommClient(u"localhost"_s, commPort, 10);
    return *client;
}

QString Global::sessionId()
{
    static const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    return id;
}

QString Global::tempFolder()
{
    QString &path = tempFolderPath();
    if (path.isEmpty()) {
        // QTemporaryDir makes a unique folder readable by the owner only; exitApp removes it, not the object.
        QTemporaryDir dir(QDir::tempPath() + u"/vantrelXXXXXX"_s);
        if (dir.isValid()) {
            dir.setAutoRemove(false);
            path = dir.path();
        }
    }
    return path;
}

bool Global::hasTempFolder()
{
    return !tempFolderPath().isEmpty();
}

QString Global::takeCommKeyFromEnvironment()
{
    const QByteArray name = commKeyVariable.toLatin1();
    const QString key = qEnvironmentVariable(name.constData());
    qunsetenv(name.constData());
    return key;
}

QString Global::makeCommClientAuthKey()
{
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString key;
    key.reserve(commKeyLength);
    for (int i = 0; i < commKeyLength; ++i)
        key += QLatin1Char(digits[QRandomGenerator::system()->bounded(36)]);
    return key;
}

QString Global::windowKeySuffix()
{
    if (windowId == 0)
        return {};
    // The connections this process's comm server holds: none in an extra window, whose server never starts.
    return u"_"_s + QString::number(commServer().clientCount());
}

QString Global::selectedConnectionKey()
{
    return u"selectedConnection"_s + windowKeySuffix();
}

QString Global::panelTabsKey(int panelIndex)
{
    return u"tabs_"_s + QString::number(panelIndex) + windowKeySuffix();
}

namespace {

QList<std::pair<QString, std::function<void()>>> &exitSteps()
{
    static QList<std::pair<QString, std::function<void()>>> steps;
    return steps;
}

} // namespace

void setExitStep(const QString &name, std::function<void()> step)
{
    for (auto &entry : exitSteps()) {
        if (entry.first == name) {
            entry.second = std::move(step);
            return;
        }
    }
    exitSteps().append({ name, std::move(step) });
}

void exitApp(int code)
{
    for (const auto &entry : std::as_const(exitSteps())) {
        if (entry.second)
            entry.second();
    }
    if (Global::hasTempFolder())
        QDir(Global::tempFolder()).removeRecursively();
    std::fflush(nullptr);
    // No static destructors or exit handlers: Qt's network and database threads may still be
    // running, and tearing down their libraries under them crashes the process. Everything that
    // must outlive the process (preferences, secure storage, the database) is written at once.
    std::_Exit(code);
}
