#pragma once

#include "lumafold/ICloudResult.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace lumafold {

class HttpClient;

// Fetches one photo file from its download address into a local path without ever leaving a
// half-written file there: the body goes to "<target>.tmp" beside it, which replaces the target only
// once complete. Give it an HTTP client of its own that fails on statuses outside 2xx (the download
// addresses stand on their own; no cookies are needed). Lives on the client's thread.
class ICloudDownloadService
{
public:
    using Progress = std::function<void(qint64 received, qint64 total)>;

    explicit ICloudDownloadService(std::shared_ptr<HttpClient> http);
    ~ICloudDownloadService();

    // Answers the target path.
    QCoro::Task<ICloudResult<QString>> downloadFile(QString url, QString targetPath, Progress onProgress = {});

private:
    QCoro::Task<ICloudResult<QString>> fetch(QString url, QString targetPath,
                                             std::shared_ptr<const Progress> onProgress);

    std::shared_ptr<HttpClient> m_http;
};

} // namespace lumafold
