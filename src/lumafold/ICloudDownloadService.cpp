/*
 * Downloads a file to a temporary name beside its target and renames it over the target once the
 * transfer has succeeded. downloadFile only repacks its arguments; fetch runs the transfer, judges
 * the reply and does the rename. Failed transfers and failed renames remove the temporary file,
 * and the target is touched by the rename alone. The temporary name follows from the target path,
 * so two downloads to one target must not overlap.
 */
#include "lumafold/ICloudDownloadService.h"

#include "lumafold/AppleEndpoints.h"
#include "lumafold/HttpClient.h"

#include <QFile>
#include <QUrl>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace lumafold {

ICloudDownloadService::ICloudDownloadService(std::shared_ptr<HttpClient> http)
    : m_http(std::move(http))
{
}

ICloudDownloadService::~ICloudDownloadService() = default;

QCoro::Task<ICloudResult<QString>> ICloudDownloadService::downloadFile(QString url, QString targetPath,
                                                                       Progress onProgress)
{
    // Through a pointer into the coroutine: see HttpClient::transfer.
    auto progress = onProgress ? std::make_shared<const Progress>(std::move(onProgress)) : nullptr;
    // The strings are moved into fetch, whose coroutine keeps its own copies while the transfer
    // runs, so the caller's may go away.
    return fetch(std::move(url), std::move(targetPath), std::move(progress));
}

QCoro::Task<ICloudResult<QString>> ICloudDownloadService::fetch(QString url, QString targetPath,
                                                                std::shared_ptr<const Progress> onProgress)
{
    const QString temporary = targetPath + u".tmp"_s;
    HttpRequest request;
    request.url = QUrl(url);
    request.headers = { { "User-Agent", AppleEndpoints::userAgent() } };
    // Bound first: GCC 12 mishandles temporaries made inside a co_await expression.
    Progress progress = onProgress ? *onProgress : Progress();
    const HttpReply reply = co_await m_http->download(std::move(request), temporary, std::move(progress));
    // Judges the status independently of reply.failed: an answered 404 counts as a failure even if
    // the client did not flag it. Without an answer there is no status to judge.
    const bool statusFailed = reply.answered && (reply.status < 200 || reply.status > 299);
    if (reply.failed || statusFailed) {
        QFile::remove(temporary);
        // Tested before the general failure, so a cancelled download is not reported as a network
        // error.
        if (reply.cancelled)
            co_return failure(ICloudErrorType::unknown, u"Download cancelled"_s);
        const QString text = reply.errorText.isEmpty() ? u"Download failed"_s : reply.errorText;
        co_return failure(ICloudErrorType::networkError, text,
                          reply.answered ? std::optional<int>(reply.status) : std::nullopt);
    }
    // Catches a transfer reported as good that left no file, before the rename would fail with a
    // less telling system message.
    if (!QFile::exists(temporary)) {
        co_return failure(ICloudErrorType::unknown, u"Download error: the file did not arrive"_s);
    }
    // One rename replaces the target, so no moment leaves it missing or half written.
    std::error_code error;
    // The error_code overload reports a failure instead of throwing, which matters because this
    // coroutine has no try block.
    std::filesystem::rename(QFile::encodeName(temporary).toStdString(), QFile::encodeName(targetPath).toStdString(),
                            error);
    if (error) {
        QFile::remove(temporary);
        co_return failure(ICloudErrorType::unknown,
                          u"Download error: "_s + QString::fromLocal8Bit(error.message().c_str()));
    }
    co_return success(targetPath);
}

} // namespace lumafold
