#pragma once

#include "lumafold/PhotoModels.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumafold {

// Turns CloudKit records into PhotoAsset values: pairs each CPLAsset with its CPLMaster and reads the
// pair. Static and without state. Malformed records are skipped and malformed pairs yield nothing;
// parsing never fails as a whole.
//
// Names from the service become local file and folder names later, so every name that leaves here is
// one safe path component (safeComponent).
class RecordParser
{
public:
    // The assets of the complete pairs among the records, in the order the masters first appear.
    static QList<PhotoAsset> parseAssets(const Json &records);

    // "STRING": the value itself; "ENCRYPTED_BYTES": standard Base64 of UTF-8. Nothing for any other
    // encoding, bad Base64, bad UTF-8 or a value that is not a text.
    static std::optional<QString> decodeFilename(const Json &value, const QString &encoding);

    // The first 12 of the record name's characters, each non-ASCII-alphanumeric one made "_", then "."
    // and the extension of the item type.
    static QString fallbackFilename(const QString &recordName, const QString &itemType);

    static AssetType assetTypeFromItemType(const QString &itemType);
    static QString extensionFromItemType(const QString &itemType);

    // The name as one path component safe on every system: "/", "\", NUL, control characters and the
    // characters Windows refuses become "_"; trailing points and spaces are dropped; Windows device
    // names (CON, NUL, COM1, ...) get a leading "_"; at most 255 bytes of UTF-8, extension kept.
    // Nothing when no usable name remains ("", ".", "..").
    static std::optional<QString> safeComponent(const QString &name);

private:
    static std::optional<PhotoAsset> parsePair(const Json &asset, const Json &master);
    static QString decodeMasterFilename(const Json &masterFields, const QString &masterRecordName,
                                        const QString &itemType);
    static std::optional<QString> masterRefName(const Json &asset);
};

} // namespace lumafold
