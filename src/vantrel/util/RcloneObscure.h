#pragma once

#include <QString>

#include <optional>

// rclone's obscuring of the passwords in its configuration file: AES-256-CTR under rclone's fixed,
// public key with a random IV, written as unpadded base64url of the IV followed by the cipher text.
// It hides a password from a glance, nothing more; it is what rclone itself stores and reveals, so a
// password sent in this form (with "noObscure") is stored exactly as rclone would store the typed one.
// Any thread.
namespace rcloneobscure {

// The obscured form of the text; none when no random IV could be made or the cipher failed.
std::optional<QString> obscure(const QString &clear);
// The clear text of an obscured one; none when the text is not of that form, or what it holds is empty or
// no text (control characters, no UTF-8), as what is not obscured at all gives nearly always.
std::optional<QString> reveal(const QString &obscured);

} // namespace rcloneobscure
