// Two-factor and two-step verification of ICloudAuth.
#include "lumafold/HttpClient.h"
#include "lumafold/ICloudAuth.h"
#include "lumafold/ReplyReading.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace lumafold {

using detail::malformed;
using detail::noReply;
using detail::replyObject;
using detail::textField;
using detail::transferText;

// Posts the code and, on 200 or 204, goes on through trustSession and accountLogin, so the result
// a caller gets is that of the account login and not of the code check alone.
QCoro::Task<ICloudResult<bool>> ICloudAuth::submit2FACode(QString code)
{
    try {
        Json body = Json::object();
        body["securityCode"] = Json::object({ { "code", code.toStdString() } });
        const HttpReply reply = co_await post(m_endpoints.verify2FAUrl(), currentHeaders(), body);
        if (noReply(reply))
            co_return failure(ICloudErrorType::networkError, u"Network error during 2FA: "_s + transferText(reply));
        // Runs before the status is judged, so the headers of a refusal are read too. On
        // acceptance it has to come before trustSession, which builds its own request from
        // currentHeaders.
        extractSessionHeaders(reply);
        if (reply.status == 200 || reply.status == 204)
            co_return co_await trustSession();
        // These two statuses become invalidCredentials, so a mistyped code can be told apart from
        // other refusals: a 500, say, ends as unknown with the status attached.
        if (reply.status == 400 || reply.status == 403)
            co_return failure(ICloudErrorType::invalidCredentials, u"Incorrect verification code"_s);
        co_return failure(ICloudErrorType::unknown, u"2FA verification failed with status %1"_s.arg(reply.status),
                          reply.status);
    } catch (const std::exception &) {
        co_return malformed(u"2FA"_s);
    }
}

// The step between an accepted code and the account login. A transfer failure stops the chain
// here; after an answered reply the outcome is whatever accountLogin reports.
QCoro::Task<ICloudResult<bool>> ICloudAuth::trustSession()
{
    try {
        HttpRequest request;
        request.url = QUrl(m_endpoints.trustSessionUrl());
        request.headers = currentHeaders();
        const HttpReply reply = co_await m_http->send(std::move(request));
        if (noReply(reply)) {
            co_return failure(ICloudErrorType::networkError,
                              u"Network error trusting session: "_s + transferText(reply));
        }
        // The reply's status is not judged: its headers carry the trust token when there is one.
        extractSessionHeaders(reply);
        // Comes after extractSessionHeaders so that a trust token from this reply is already in
        // m_sessionHeaders when the account login starts.
        co_return co_await accountLogin();
    } catch (const std::exception &) {
        co_return malformed(u"trusting the session"_s);
    }
}

// Success means that the service took the request with 200 or 204. Verification stays open:
// neither trustSession nor accountLogin runs from here.
QCoro::Task<ICloudResult<bool>> ICloudAuth::requestSMS2FA()
{
    try {
        // A copy, so the changed content type applies to this request alone. The loop rewrites an
        // entry spelled exactly "Content-Type" and adds none when there is none.
        HeaderList headers = currentHeaders();
        for (auto &[name, value] : headers) {
            if (name == "Content-Type")
                value = "application/json; charset=utf-8";
        }
        Json body = Json::object();
        body["phoneNumber"] = Json::object({ { "id", 1 } });
        body["mode"] = "sms";
        const HttpReply reply = co_await post(m_endpoints.verifySMSSendUrl(), headers, body, "PUT");
        if (noReply(reply)) {
            co_return failure(ICloudErrorType::networkError, u"Network error requesting SMS: "_s + transferText(reply));
        }
        extractSessionHeaders(reply);
        if (reply.status == 200 || reply.status == 204)
            co_return success(true);
        co_return failure(ICloudErrorType::unknown, u"SMS request failed with status %1"_s.arg(reply.status),
                          reply.status);
    } catch (const std::exception &) {
        co_return malformed(u"SMS request"_s);
    }
}

// Builds its request from buildParams and setupHeaders, not from currentHeaders as the two-factor
// calls do. The devices it answers can be handed to submit2SACode, which copies their fields into
// its request.
QCoro::Task<ICloudResult<QList<TrustedDevice>>> ICloudAuth::getTrustedDevices()
{
    try {
        QUrl url(m_endpoints.listDevicesUrl());
        url.setQuery(buildParams());
        HttpRequest request;
        request.url = url;
        request.headers = m_endpoints.setupHeaders();
        const HttpReply reply = co_await m_http->send(std::move(request));
        if (noReply(reply)) {
            co_return failure(ICloudErrorType::networkError,
                              u"Network error listing devices: "_s + transferText(reply));
        }
        extractSessionHeaders(reply);
        if (reply.status != 200) {
            co_return failure(ICloudErrorType::unknown, u"Failed to list devices (status %1)"_s.arg(reply.status),
                              reply.status);
        }
        const Json object = replyObject(reply.body);
        QList<TrustedDevice> devices;
        // A reply object without a "devices" array gives a success with an empty list, not a
        // failure.
        if (const auto list = object.find("devices"); list != object.end() && list->is_array()) {
            for (const Json &entry : *list) {
                // Starts from the defaults of TrustedDevice, so an entry without a name or type
                // keeps "Unknown" or "unknown".
                TrustedDevice device;
                if (const auto name = textField(entry, "deviceName"))
                    device.deviceName = *name;
                device.phoneNumber = textField(entry, "phoneNumber");
                if (const auto type = textField(entry, "deviceType"))
                    device.deviceType = *type;
                // Only a JSON integer is taken: an id of 3 is kept, while the text "3" leaves the
                // field unset, and submit2SACode then sends no "id" key.
                if (const auto id = entry.find("id"); id != entry.end() && id->is_number_integer())
                    device.id = id->get<qint64>();
                devices.append(device);
            }
        }
        co_return success(devices);
    } catch (const std::exception &) {
        co_return malformed(u"device list"_s);
    }
}

QCoro::Task<ICloudResult<bool>> ICloudAuth::submit2SACode(TrustedDevice device, QString code)
{
    try {
        Json body = Json::object();
        body["deviceName"] = device.deviceName.toStdString();
        // An unset phone number is sent as an explicit null, whereas an unset id is left out
        // altogether.
        body["phoneNumber"] = device.phoneNumber ? Json(device.phoneNumber->toStdString()) : Json(nullptr);
        body["deviceType"] = device.deviceType.toStdString();
        if (device.id)
            body["id"] = *device.id;

        QUrl sendUrl(m_endpoints.sendVerificationCodeUrl());
        sendUrl.setQuery(buildParams());
        const HttpReply sent = co_await post(sendUrl.toString(), m_endpoints.setupHeaders(), body);
        if (noReply(sent))
            co_return failure(ICloudErrorType::networkError, u"Network error during 2SA: "_s + transferText(sent));
        extractSessionHeaders(sent);
        const Json sentObject = replyObject(sent.body);
        // The body decides here, not the status. Only a JSON true passes; a missing key, the text
        // "true" or the number 1 ends the call.
        if (const auto ok = sentObject.find("success"); ok == sentObject.end() || *ok != Json(true))
            co_return failure(ICloudErrorType::unknown, u"Failed to send verification code to device"_s);

        // The body is extended rather than rebuilt, so the second request names the same device as
        // the first.
        body["verificationCode"] = code.toStdString();
        body["trustBrowser"] = true;
        QUrl validateUrl(m_endpoints.validateVerificationCodeUrl());
        validateUrl.setQuery(buildParams());
        const HttpReply validated = co_await post(validateUrl.toString(), m_endpoints.setupHeaders(), body);
        if (noReply(validated)) {
            co_return failure(ICloudErrorType::networkError, u"Network error during 2SA: "_s + transferText(validated));
        }
        extractSessionHeaders(validated);
        if (validated.status >= 400)
            co_return failure(ICloudErrorType::invalidCredentials, u"Incorrect verification code"_s);
        // Goes straight to the account login, without the trustSession step of the two-factor
        // path.
        co_return co_await accountLogin();
    } catch (const std::exception &) {
        co_return malformed(u"2SA"_s);
    }
}

} // namespace lumafold
