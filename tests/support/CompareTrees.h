#pragma once

#include "model/CompareItem.h"

#include <QList>
#include <QMap>
#include <QString>

// Twin folder trees for comparison tests and benchmarks, and the oracle that judges them: rclone's own
// check. Verdicts are keyed by the file's path relative to the compared roots and written as rclone's
// combined report writes them: "=" equal, "*" differing, "+" only on the left, "-" only on the right.
namespace comparetrees {

struct TwinTreeOptions
{
    int files = 200;
    int filesPerFolder = 20;
    int foldersPerFolder = 3;
    quint32 seed = 1;
    // Also make pairs of the same size and different content (found only by hashes).
    bool sameSizeChanges = true;
};

// Writes the two trees below left and right: mostly equal files, a few percent changed, added and
// removed, and folders present on one side only. Answers the number of files written on both sides.
qint64 makeTwinTrees(const QString &left, const QString &right, const TwinTreeOptions &options);

// rclone check's verdicts for the two local folders (sizeOnly: --size-only); empty on failure, with the
// reason in *error.
QMap<QString, QChar> rcloneCheck(const QString &left, const QString &right, bool sizeOnly, QString *error,
                                 double *seconds = nullptr);

// The verdicts of comparison rows, keyed by the file path relative to the roots (folder rows skipped).
QMap<QString, QChar> verdictsOf(const QList<CompareItem> &rows, const QString &leftRoot, const QString &rightRoot);

} // namespace comparetrees
