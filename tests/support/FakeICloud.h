#pragma once

#include "support/FakeHttpServer.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class SrpOracle;
namespace lumafold {
class AppleEndpoints;
struct ICloudSession;
} // namespace lumafold

// Apple's sign-in, setup and CloudKit photo services as far as the library sync and the copy-out use
// them, on one FakeHttpServer on 127.0.0.1: the account login (a stored session's restore, refused for a
// stale token when asked; every login rotates a cookie), the password sign-in (its SRP side is
// python3-srp, started on the first use), the asset pages, the count, albums and their members, the
// change query, the download lookups and the photo bodies. The test shapes the library and the answers
// through the public members. Main thread only.
class FakeICloud
{
public:
    struct Photo
    {
        QString id; // the asset is "A<id>", its master "M<id>"
        QString filename;
        QDateTime date;
        QByteArray body;
    };
    struct Album
    {
        QString recordName;
        QString name;
        QStringList assetIds; // "A<id>"
    };

    FakeICloud();
    ~FakeICloud();

    bool listen();
    FakeHttpServer &server() { return m_server; }
    // The sign-in addresses of this fake (for every domain).
    lumafold::AppleEndpoints endpoints() const;
    // A stored session whose service address is this fake; its token is "stale-token".
    lumafold::ICloudSession storedSession() const;
    QString ckBase() const;

    QList<Photo> library;
    QList<Album> albums;
    int pageSize = 2;
    // The page (1-based) of the asset stream answered with failPageStatus instead; 0: none.
    int failPage = 0;
    int failPageStatus = 500;
    bool failAlbums = false;
    // The albums (record names) whose member queries are answered 500.
    QStringList failAlbumMembers;
    // The sign-in has lapsed: every CloudKit request is answered 401 until an account login succeeds.
    bool sessionLapsed = false;
    // The change query: status 200 answers changed and deleted with the token "token-changes".
    int changesStatus = 200;
    // How many change queries get changesStatus before the rest get 200; -1: all of them.
    int changesStatusTimes = -1;
    bool changesUnanswered = false;
    int changeQueries = 0;
    // The asset pages and the change query carry no change token.
    bool omitSyncToken = false;
    // Each asset page is answered after this many milliseconds.
    int pageDelayMs = 0;
    int assetPages = 0;
    QList<Photo> changed;
    QStringList deleted;
    // The account login refuses the session token "stale-token".
    bool refuseStaleToken = false;
    // The password the SRP side accepts; the sign-in completes without a code when completeStatus is 200.
    QString password = QStringLiteral("right password");
    int completeStatus = 200;
    // Two-factor verification (completeStatus 409): the code the trusted device accepts, and the
    // requests for a code by text message.
    QString code = QStringLiteral("123456");
    int codeRequests = 0;
    int smsRequests = 0;
    // Every sign-in request is answered after this many milliseconds.
    int signInDelayMs = 0;
    // The password sign-ins begun (SRP init requests), and the status their init gets (200: the challenge).
    int passwordSignIns = 0;
    int initStatus = 200;

    // Thumbnails: the record lookups answer "thumb/<id>" as each photo's thumbnail address beside the
    // original. A thumbnail answers the statuses queued for its id first, then 200 with thumbnailBody
    // of the id ("thumb-<id>" without one), each after thumbDelayMs.
    QMap<QString, QList<int>> thumbStatuses;
    std::function<QByteArray(const QString &id)> thumbnailBody;
    int thumbDelayMs = 0;
    int thumbRequests = 0;

    int accountLogins = 0;
    QString lastRotatedCookie;

    static QJsonObject pageOf(const QList<Photo> &photos, const QString &token);

private:
    std::optional<FakeHttpServer::Response> answer(const FakeHttpServer::Request &request);
    std::optional<FakeHttpServer::Response> answerSignIn(const FakeHttpServer::Request &request);
    std::optional<FakeHttpServer::Response> answerLibrary(const FakeHttpServer::Request &request);

    FakeHttpServer m_server;
    std::unique_ptr<SrpOracle> m_oracle;
};
