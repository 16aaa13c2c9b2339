#pragma once

#include <QString>

#include <optional>

// One requested feature of the forum as the features tab lists it; its description arrives later.
struct UpcomingFeature
{
    static constexpr int shownBodyLength = 400;

    qint64 id = 0;
    QString title;
    QString body; // "" until loaded
    int votes = 0;
    int replies = 0;
    QString url;
    bool bodyLoaded = false;

    // A copy with the body replaced when one is given, and marked as loaded either way.
    UpcomingFeature copyWith(const std::optional<QString> &newBody) const
    {
        UpcomingFeature copy = *this;
        if (newBody)
            copy.body = *newBody;
        copy.bodyLoaded = true;
        return copy;
    }

    // The body as shown: at most 400 characters, a longer one cut there and ended with "...".
    QString truncatedBody() const
    {
        return body.size() <= shownBodyLength ? body : body.left(shownBodyLength) + QStringLiteral("...");
    }

    bool operator==(const UpcomingFeature &) const = default;
};
