#pragma once

#include <QObject>

#include <optional>

// The explorer's clipboard requests: Ctrl+C, Ctrl+X and Ctrl+V pressed and not yet acted on by the view
// under the pointer, and whether copied or cut items wait for a paste.
struct CopyCutPasteState
{
    bool isCopyPressed = false;
    bool isCutPressed = false;
    bool isPastePressed = false;
    bool isCopyWaiting = false;

    CopyCutPasteState copyWith(std::optional<bool> copyPressed = std::nullopt,
                               std::optional<bool> cutPressed = std::nullopt,
                               std::optional<bool> pastePressed = std::nullopt,
                               std::optional<bool> copyWaiting = std::nullopt) const
    {
        return { copyPressed.value_or(isCopyPressed), cutPressed.value_or(isCutPressed),
                 pastePressed.value_or(isPastePressed), copyWaiting.value_or(isCopyWaiting) };
    }

    bool operator==(const CopyCutPasteState &) const = default;
};

// Holds the clipboard requests; every operation replaces the whole state and emits changed() when it
// differs. The main window's key handler sets the pressed flags, the view under the pointer acts on
// them and resets. Process-wide, made on first use, never destroyed. UI thread only.
class CopyCutPasteStateNotifier : public QObject
{
    Q_OBJECT

public:
    static CopyCutPasteStateNotifier &instance();

    const CopyCutPasteState &state() const { return m_state; }

    void resetState();
    void setCopyPressed();
    void setCutPressed();
    void setPastePressed();
    void setCopyWaiting();

Q_SIGNALS:
    void changed();

private:
    CopyCutPasteStateNotifier() = default;
    void setState(const CopyCutPasteState &state);

    CopyCutPasteState m_state;
};
