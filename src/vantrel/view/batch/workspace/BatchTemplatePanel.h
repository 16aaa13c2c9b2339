#pragma once

#include "controller/batch/BatchTemplate.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

// The template panel of the batch workspace: header with the count, a search field, the tag chips and
// the cards of the templates the workspace lists. It holds no state of its own beyond the search text.
class BatchTemplatePanel : public QWidget
{
    Q_OBJECT

public:
    explicit BatchTemplatePanel(QWidget *parent = nullptr);

    void setTemplates(const QList<BatchTemplate> &listed, const QString &tag, const std::optional<QString> &selectedId,
                      bool compact);

    // The colour of a card's edge: backup, sync, migration, cleanup, tested in this order.
    static QColor categoryColor(const QStringList &categories);
    // The picture of a template's icon name; the batch picture for an unknown or empty name.
    static QPixmap templatePicture(const QString &iconName, int size, const QColor &colour);

Q_SIGNALS:
    void templateClicked(const QString &id);
    void tagChosen(const QString &tag);
    void queryChanged(const QString &query);
    void collapseRequested();
    // The delete cross of a user template's card.
    void deleteRequested(const QString &id);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    QWidget *makeCard(const BatchTemplate &shown, bool selected);
    // The width the cards are laid out for: the list's inside less room for its scroll bar, shown or not,
    // so that the bar coming and going never changes it.
    int cardsWidth() const;
    // Fits a card's name and description to the width, and its item to the card.
    void fitCard(QListWidgetItem *item, QWidget *card, const BatchTemplate &shown, int width);
    void fitCards();

    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_collapse = nullptr;
    QLineEdit *m_search = nullptr;
    QList<QPushButton *> m_chips;
    QListWidget *m_cards = nullptr;
    // What the cards were last made from, and the width they were last fitted to: a list laid out wider or
    // narrower fits the cards it has again (on first showing it is not yet at its width).
    struct Shown
    {
        QList<BatchTemplate> listed;
        QString tag;
        std::optional<QString> selectedId;
        bool compact = false;
    };
    Shown m_shown;
    int m_cardsWidth = -1;
    bool m_fitPending = false;
};
