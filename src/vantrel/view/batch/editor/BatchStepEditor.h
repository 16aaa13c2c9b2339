#pragma once

#include "view/batch/BatchStepTabContent.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

class QBoxLayout;
class QLineEdit;
class QVBoxLayout;

// The content of the batch workspace's step-editor tabs: the basic section (operation, name, help text,
// endpoint cards with their folder browse, the rename card, the target with its pattern, the sleep
// duration), the flags, transfer and filter sections, the error policy and the output variables.
//
// Make it with `new BatchStepEditor(parent)`: the remotes offered are then the configured ones of the
// remote list, read at each showStep, and Select opens the shared remote folder picker. The second
// constructor takes both as functions (tests, or another source of names).
//
// showStep keeps the widgets while the step, its operation and the tab stay the same and updates their
// texts in place, so the field being typed in keeps its focus and cursor; every user edit emits
// stepEdited with the whole changed step.
class BatchStepEditor : public BatchStepTabContent
{
    Q_OBJECT

public:
    using RemoteNames = std::function<QStringList()>;
    // Opens a folder picker over context; answers the chosen (remote, path), nothing when cancelled.
    using FolderPicker = std::function<QCoro::Task<std::optional<std::pair<QString, QString>>>(QWidget *context)>;

    explicit BatchStepEditor(QWidget *parent = nullptr);
    BatchStepEditor(RemoteNames remoteNames, FolderPicker pickFolder, QWidget *parent = nullptr);

    void showStep(const QList<BatchEditorStep> &steps, int index, EditorTab tab) override;
    // The workspace's compact layout stacks the endpoint cards whatever the width.
    void setCompactLayout(bool compact);

    const BatchEditorStep *currentStep() const;
    // The name of the shipped icon (AppIcons) the operation chooser shows for an operation.
    static QString operationIconName(BatchStepType type);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Endpoint { src, dst, single };

    void display(bool force);
    QString layoutSignature() const;
    void rebuild();
    void refresh();
    void edit(const std::function<void(BatchEditorStep &)> &change);
    void arrangeByWidth();
    QCoro::Task<> browse(Endpoint endpoint);

    QWidget *section(const QString &title);
    QWidget *textRow(QWidget *section, const QString &label, QWidget *field);
    QLineEdit *plainRow(QWidget *section, const QString &label, const QString &value, const QString &hint,
                        const QString &objectName, bool option,
                        const std::function<void(BatchEditorStep &, const QString &)> &set);

    void buildBasic();
    void buildEndpointCard(QWidget *parent, QBoxLayout *into, Endpoint endpoint);
    void buildRenameCard(QWidget *parent, QBoxLayout *into);
    void buildFlags();
    void buildTransfer();
    void buildFilters();
    void buildErrorPolicy();
    void buildOutput();

    RemoteNames m_remoteNames;
    FolderPicker m_pickFolder;
    QList<BatchEditorStep> m_steps;
    int m_index = -1;
    EditorTab m_tab = EditorTab::basic;
    bool m_compact = false;
    bool m_focusNameAfterBuild = false;
    QString m_signature;
    QStringList m_remotes;

    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    std::vector<std::function<void()>> m_refreshers;
    QList<QPointer<QBoxLayout>> m_widthRows;
};
