#pragma once

#include "controller/batch/BatchEditorStep.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AppLocalizations;
class QSettings;

// The risk level of templates, of the batch workspace and of saved batch jobs; stored in capitals.
enum class TemplateRisk { low, medium, high };

namespace TemplateRiskX {
// "low" and "high" in any case and with blanks around; every other text is medium.
TemplateRisk fromString(const QString &text);
// LOW, MEDIUM or HIGH.
QString storedName(TemplateRisk risk);
} // namespace TemplateRiskX

// A named, ready-made list of editor steps that the workspace copies in. Built-in templates come from
// the message catalogue of the current language; user templates live in one preference as JSON.
struct BatchTemplate
{
    using Json = nlohmann::ordered_json;

    QString id;
    QString name;
    QString description;
    // An ordered set: "user" first for user templates.
    QStringList categories;
    TemplateRisk risk = TemplateRisk::medium;
    bool isBuiltIn = false;
    // A name the views turn into a picture.
    QString icon;
    QList<BatchEditorStep> steps;

    Json toJson() const;
    // A user template read back; none when "steps" or "categories" is there but not an array. An absent
    // "id" gets "user_" and a digest of the stored object, the same on every read until the list is written
    // again with it.
    static std::optional<BatchTemplate> fromJson(const Json &map);

    bool operator==(const BatchTemplate &) const = default;
};

namespace BatchTemplates {

inline constexpr char kUserTemplatesKey[] = "batch_user_templates";

// The eight built-in templates, in panel order, with the texts of the catalogue.
QList<BatchTemplate> createBuiltIn(const AppLocalizations &l10n);

// The preference as it was read: unreadable when its text is not JSON, not an array, or holds a template
// that cannot be read; a missing or empty preference is a readable empty list. Ids are distinct: a
// repeated id gets "_2", "_3", ... in list order.
struct UserTemplatesRead
{
    bool readable = true;
    QList<BatchTemplate> templates;
};
UserTemplatesRead readUserTemplates(const QSettings &preferences);

// The user templates stored in the preference; none when the preference is missing or empty, cannot be
// read, or holds no template (the caller keeps what it had).
std::optional<QList<BatchTemplate>> loadUserTemplates(const QSettings &preferences);
void saveUserTemplates(QSettings &preferences, const QList<BatchTemplate> &templates);

// Applies change to the list stored now (read again from the file, so that templates another workspace or
// window saved meanwhile are kept) and stores the result; answers the stored list. A stored list that
// cannot be read is never written over: none, and nothing is stored.
std::optional<QList<BatchTemplate>> changeUserTemplates(QSettings &preferences,
                                                        const std::function<void(QList<BatchTemplate> &)> &change);

// A new user template of copies of the steps; its id is "user_" and nowMs.
BatchTemplate makeUserTemplate(const QString &name, const QString &description, TemplateRisk risk,
                               const QList<BatchEditorStep> &steps, qint64 nowMs);

} // namespace BatchTemplates
