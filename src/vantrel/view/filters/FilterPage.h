#pragma once

#include "model/FilterTree.h"
#include "model/JobConfig.h"

#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class FilterTreeModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeView;
class CustomFilledButton;

// The filter page of the job editor: three limits with their switches, the exclusion tree with the
// user's own patterns under "Others", and the preset buttons. It holds the filter keys of one job:
// loadFrom() takes them from a configuration, writeTo() puts them back; changed() follows every edit.
// validate() refuses limit texts that rclone would not read, naming the limit.
class FilterPage : public QWidget
{
    Q_OBJECT

public:
    explicit FilterPage(QWidget *parent = nullptr);
    ~FilterPage() override;

    // The limits, the user patterns and the checked names of config; the tree is built anew.
    void loadFrom(const JobConfig &config);
    // The eight filter keys: the limits as typed, the user patterns and the checked pattern names.
    void writeTo(JobConfig &config) const;

    // The problem of the first switched-on limit rclone would refuse, shown on the page; none when all
    // are fine (the shown problem is then cleared).
    std::optional<QString> validate();

    // The preset buttons' flows: save the page under a name (asking before overwriting one), and load
    // a chosen preset into the page.
    QCoro::Task<> saveAsPreset();
    QCoro::Task<> loadPreset();

Q_SIGNALS:
    void changed();

protected:
    void changeEvent(QEvent *event) override;

private:
    void addUserPattern();
    void applyTexts();

    FilterTree m_tree;
    FilterTreeModel *m_model = nullptr;
    QTreeView *m_treeView = nullptr;
    CustomFilledButton *m_savePreset = nullptr;
    CustomFilledButton *m_loadPreset = nullptr;
    QCheckBox *m_sizeSwitch = nullptr;
    QLineEdit *m_sizeText = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QCheckBox *m_ageSwitch = nullptr;
    QLineEdit *m_ageText = nullptr;
    QLabel *m_ageLabel = nullptr;
    QLabel *m_ageHint = nullptr;
    QCheckBox *m_depthSwitch = nullptr;
    QLineEdit *m_depthText = nullptr;
    QLabel *m_depthLabel = nullptr;
    QLabel *m_heading = nullptr;
    QLineEdit *m_newPattern = nullptr;
    CustomFilledButton *m_add = nullptr;
    QLabel *m_problem = nullptr;
};
