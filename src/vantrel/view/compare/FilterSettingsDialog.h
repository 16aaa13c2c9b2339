#pragma once

#include "model/FilterTree.h"
#include "view/components/CustomDialog.h"

#include <qcoro/qcorotask.h>

class FilterTreeModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class FilterTreeView;

// The exclusion rules of the folder comparison: the size limit, the category tree with the user's own
// patterns under "Others", and Reset to Default. It shows the rules stored when it opened; OK stores
// what it shows (the comparison applies them from its next start), Cancel and the close mark store
// nothing, and so does a click beside it. UI thread only.
class FilterSettingsDialog : public CustomDialog
{
    Q_OBJECT

public:
    // The size field takes digits only, at most this many.
    static constexpr int maxSizeDigits = 80;

    explicit FilterSettingsDialog(QWidget *parent = nullptr);
    ~FilterSettingsDialog() override;

    using QDialog::show;
    // Opens the dialog over the context, modal to its window; it deletes itself when it closes.
    static void show(QWidget *context);

    // Seen by tests: the rules' tree and model behind the view, to read what a click changed, and the view to click
    FilterTree &tree() { return m_tree; }
    FilterTreeModel *model() const { return m_model; }
    FilterTreeView *treeView() const { return m_treeView; }

    // Asks for confirmation, then clears the stored rules and shows the built-in ticks anew.
    QCoro::Task<> resetToDefault();
    // OK: stores the rules shown and closes. A size that does not fit is refused with the problem shown,
    // and the stored rules stay as they were.
    bool storeAndClose();

protected:
    void changeEvent(QEvent *event) override;

private:
    void addPattern();
    void applyTexts();

    FilterTree m_tree;
    FilterTreeModel *m_model = nullptr;
    QLabel *m_title = nullptr;
    QCheckBox *m_sizeBox = nullptr;
    QLineEdit *m_sizeField = nullptr;
    QLabel *m_heading = nullptr;
    FilterTreeView *m_treeView = nullptr;
    QLineEdit *m_newPattern = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_reset = nullptr;
    QLabel *m_problem = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_ok = nullptr;
};
