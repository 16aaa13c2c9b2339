#pragma once

#include <QString>

#include <optional>
#include <variant>

// Results of the iCloud Photos client. Every operation that can fail answers an ICloudResult<T>: either
// an ICloudSuccess<T> holding the value or an ICloudFailure holding the ICloudError. Callers test which
// case they hold (std::get_if, std::holds_alternative); a failure is passed up unchanged by re-wrapping
// its error in the caller's result type.
namespace lumafold {

enum class ICloudErrorType {
    invalidCredentials,
    accountLocked,
    rateLimited,
    serviceUnavailable,
    sessionExpired,
    networkError,
    indexingNotReady,
    domainRedirect,
    accessDenied,
    unknown,
};

// The bare member name ("rateLimited").
QString errorTypeName(ICloudErrorType type);

struct ICloudError
{
    ICloudErrorType kind = ICloudErrorType::unknown;
    QString message;
    std::optional<int> statusCode; // the HTTP status where the failure came from one reply

    // "ICloudError(ICloudErrorType.rateLimited: Rate limited)"; the status is not part of it.
    QString toString() const;
    bool operator==(const ICloudError &) const = default;
};

template<typename T> struct ICloudSuccess
{
    T value;
};

struct ICloudFailure
{
    ICloudError error;
};

template<typename T> using ICloudResult = std::variant<ICloudSuccess<T>, ICloudFailure>;

inline ICloudFailure failure(ICloudErrorType kind, const QString &message, std::optional<int> status = std::nullopt)
{
    return ICloudFailure { ICloudError { kind, message, status } };
}

template<typename T> ICloudSuccess<std::decay_t<T>> success(T &&value)
{
    return ICloudSuccess<std::decay_t<T>> { std::forward<T>(value) };
}

// The error of a result, or nothing when it is a success.
template<typename T> const ICloudError *errorOf(const ICloudResult<T> &result)
{
    const auto *failed = std::get_if<ICloudFailure>(&result);
    return failed ? &failed->error : nullptr;
}

// The value of a result, or nothing when it is a failure.
template<typename T> const T *valueOf(const ICloudResult<T> &result)
{
    const auto *succeeded = std::get_if<ICloudSuccess<T>>(&result);
    return succeeded ? &succeeded->value : nullptr;
}

} // namespace lumafold
