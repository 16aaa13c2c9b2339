#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace lumafold {
class ICloudAuth;
class PhotosService;
} // namespace lumafold

// The first fill of the photo cache after a sign-in: the personal library's count, its asset pages
// (each stored as it arrives), then the user albums and their members. The change token is stored only
// once every page and the album list have been read, so a pass that is cut short is never taken for a
// complete library; the next sync completes it.
//
// Owned by the sign-in view: destroying it stops the pass after the page in flight; what was stored
// stays. release() lets the pass run on without an owner (pages keep being stored and the albums and the
// token follow at its end). UI thread only.
class ICloudFirstSync : public QObject
{
    Q_OBJECT

public:
    ICloudFirstSync(std::shared_ptr<lumafold::ICloudAuth> auth, QObject *parent = nullptr);
    ~ICloudFirstSync() override;

    // Starts the pass over the session's CloudKit database; false (and error()) when the session names
    // none.
    bool start();
    // The pass runs on after this object is gone.
    void release();

    qint64 synced() const;
    // -1 while no total is known.
    qint64 total() const;
    // The pass ended (completed or failed).
    bool isDone() const;
    QString error() const;
    std::shared_ptr<lumafold::PhotosService> service() const;

    // The state of one pass, shared by this object and the running pass.
    struct Pass;

Q_SIGNALS:
    void progressChanged();
    void done();

private:
    std::shared_ptr<Pass> m_pass;
};
