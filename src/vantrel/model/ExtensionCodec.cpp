/*
 * Turns a file extension into its base-37 number, or that number's decimal text, over a fixed
 * alphabet.
 */
#include "model/ExtensionCodec.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int codeLength = 4;
const QString &alphabet()
{
    static const QString letters = u" 0123456789abcdefghijklmnopqrstuvwxyz"_s;
    return letters;
}

} // namespace

std::optional<int> ExtensionCodec::extToId(const QString &extension, QString *error)
{
    // The space is digit 0, so padding on the left adds nothing: "a" gives 11.
    const QString code = extension.toLower().left(codeLength).rightJustified(codeLength, u' ');
    int id = 0;
    for (const QChar c : code) {
        const qsizetype position = alphabet().indexOf(c);
        if (position < 0) {
            if (error)
                *error = u"Invalid character in extension: "_s + c;
            return std::nullopt;
        }
        // For " txt" the digits 0, 30, 34, 30 build up 0, 30, 1144, 42358.
        id = id * int(alphabet().size()) + int(position);
    }
    return id;
}

std::optional<QString> ExtensionCodec::extToIdString(const QString &extension, QString *error)
{
    const std::optional<int> id = extToId(extension, error);
    if (!id)
        return std::nullopt;
    return QString::number(*id);
}
