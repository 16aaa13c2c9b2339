#pragma once

#include <QLabel>

// A label that shows as much of its text as its width allows on at most its number of lines (one unless
// told otherwise) and ends a shortened text with an ellipsis; the whole text is its tooltip. On more than
// one line the text breaks between words, or anywhere in a word too long for a line (a path).
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    // Seen by tests: the label paints the elided text only; the whole text behind it shows nowhere else.
    QString fullText() const { return m_fullText; }

    void setMaximumLines(int lines);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showElided();

    QString m_fullText;
    int m_maximumLines = 1;
};
