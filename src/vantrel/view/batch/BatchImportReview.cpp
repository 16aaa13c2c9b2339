/*
 * Stands between batch steps and two actions on them: taking an imported file and starting a run.
 * For an import it collects the risky steps and asks the user only when there are some. For a run
 * it turns the gaps found in destructive steps into one message, and an empty message means there
 * is nothing to refuse.
 */
#include "view/batch/BatchImportReview.h"

#include "controller/batch/BatchCommandLine.h"
#include "controller/batch/BatchOperationCatalogue.h"
#include "l10n/AppLocalizations.h"
#include "view/components/MessageBox.h"

#include <QPointer>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace BatchImportReview {

QCoro::Task<bool> confirmRiskyImport(QWidget *parent, BatchFileContent content)
{
    const QList<RiskyImportStep> risky = BatchFile::riskyImportSteps(content);
    if (risky.isEmpty())
        co_return true;
    const AppLocalizations &l10n = *AppLocalizations::of(parent);
    const QString title = l10n.batchImportReviewTitle();
    const QString text = BatchFile::riskyImportReviewText(l10n, risky);
    const MessageBox::Button answer
        = co_await MessageBox::warning(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Only an explicit Yes lets the import through; No is also the preselected button.
    co_return answer == QMessageBox::Yes;
}

QString runRefusalText(const QWidget *context, const QList<BatchEditorStep> &steps)
{
    const QStringList gaps = BatchCatalogue::destructiveStepGaps(steps);
    if (gaps.isEmpty())
        return QString();
    return AppLocalizations::of(context)->batchStepsNotFilledIn(gaps.join(u'\n'));
}

} // namespace BatchImportReview
